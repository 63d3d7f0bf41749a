/*
 * Drives a ListCursor through its operations over a vector that the test owns and the cursor edits
 * in place. After the steps, position, count and the current entry's text are compared as one
 * string such as "2/3 name", with positions counted from 1. The first test is a single sequence in
 * which each step builds on the list left by the one before, so steps cannot be moved or dropped
 * alone.
 */
#include "setup/list_cursor.h"

#include <gtest/gtest.h>

#include <string>

#include "common/fields.h"
#include "config/lists.h"

namespace {
std::string shown(ListCursor<ScriptEntry>& cursor) {
  return std::to_string(cursor.position()) + "/" + std::to_string(cursor.count()) + " " +
         fieldText(cursor.current().scriptPath);
}
}  // namespace

TEST(ListCursor, EditorEdgeCases) {
  std::vector<ScriptEntry> scripts;
  // An empty vector gets one blank entry, so there is a current entry from the start.
  ListCursor<ScriptEntry> cursor(scripts);
  EXPECT_EQ(shown(cursor), "1/1 ");
  setFieldText(cursor.current().scriptPath, "first");
  cursor.apply(ListOperation::remove);  // the only entry stays
  EXPECT_EQ(shown(cursor), "1/1 first");

  cursor.apply(ListOperation::insert);
  setFieldText(cursor.current().scriptPath, "second");
  cursor.apply(ListOperation::insert);
  setFieldText(cursor.current().scriptPath, "third");
  EXPECT_EQ(shown(cursor), "3/3 third");
  // At the last entry the cursor stays where it is; it does not wrap to the first.
  cursor.apply(ListOperation::next);
  EXPECT_EQ(shown(cursor), "3/3 third");
  cursor.apply(ListOperation::first);
  EXPECT_EQ(shown(cursor), "1/3 first");
  cursor.apply(ListOperation::previous);
  EXPECT_EQ(shown(cursor), "1/3 first");

  // Insert links the new entry right after the current one.
  cursor.apply(ListOperation::insert);
  EXPECT_EQ(shown(cursor), "2/4 ");
  cursor.apply(ListOperation::next);
  EXPECT_EQ(shown(cursor), "3/4 second");

  // Deleting makes the predecessor current, or at the head the next one.
  cursor.apply(ListOperation::remove);
  // Removing "second" at 3 leaves first, blank, third, with the blank at 2 current.
  EXPECT_EQ(shown(cursor), "2/3 ");
  cursor.apply(ListOperation::previous);
  cursor.apply(ListOperation::remove);
  EXPECT_EQ(shown(cursor), "1/2 ");
  cursor.apply(ListOperation::last);
  EXPECT_EQ(shown(cursor), "2/2 third");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(fieldText(scripts[0].scriptPath), "");
}

TEST(ListCursor, ReopeningStartsAtTheFirstEntry) {
  std::vector<ScriptEntry> scripts(5);
  for (int i = 0; i < 5; ++i) setFieldText(scripts[i].scriptPath, std::string(1, char('a' + i)));
  {
    ListCursor<ScriptEntry> cursor(scripts);
    cursor.apply(ListOperation::next);
    cursor.apply(ListOperation::next);
    EXPECT_EQ(shown(cursor), "3/5 c");
  }
  // The position belongs to the cursor, not to the list: the earlier one ended at 3, a new one
  // begins at 1.
  ListCursor<ScriptEntry> again(scripts);
  EXPECT_EQ(shown(again), "1/5 a");
}
