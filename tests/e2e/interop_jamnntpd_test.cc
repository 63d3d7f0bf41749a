// jamnntpd, a news server over JAM bases, serves what WRITETOJAMECHO posted.
#include <fstream>
#include <map>

#include "tests/e2e/outbound_node.h"
#include "tests/e2e/peers.h"

namespace {
constexpr int kPort = 5119;

// Sends one NNTP command and reads its answer: one line, or up to the
// lone "." for the answers that carry a list or an article.
std::string command(int fd, const std::string& line, bool multiline) {
  std::string out = line + "\r\n";
  if (!line.empty() && write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
    return "";
  std::string answer;
  char buffer[4096];
  for (;;) {
    // One read may bring part of an answer, so the end is looked for in all the text gathered so
    // far. A status that does not begin with 2 is an error and has no list after it; waiting for
    // the "." would then block.
    bool firstLineDone = answer.find("\r\n") != std::string::npos;
    if (firstLineDone && (!multiline || answer.compare(0, 1, "2") != 0)) break;
    // The protocol doubles a dot at the start of a text line, so a lone "." cannot be part of an
    // article.
    if (firstLineDone && answer.size() >= 5 &&
        answer.compare(answer.size() - 5, 5, "\r\n.\r\n") == 0)
      break;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, got);
  }
  return answer;
}

// The NNTP conversation, run inside the private network; the transcript
// goes to a file for the test to judge.
int converse(const std::string& jamnntpd, const std::string& root) {
  pid_t server =
      startServer({jamnntpd, "-p", std::to_string(kPort), "-groups", root + "/groups", "-allow",
                   root + "/allow", "-users", root + "/users", "-xlat", root + "/xlat", "-logfile",
                   root + "/jamnntpd.log", "-noecholog", "-noencode"},
                  root + "/server.out", root);
  int fd = connectLoopback(kPort, 10);
  if (fd < 0) {
    stopServer(server);
    return 2;
  }
  std::ofstream transcript(root + "/transcript");
  transcript << command(fd, "", false);  // greeting
  transcript << command(fd, "LIST", true);
  std::string group = command(fd, "GROUP LOCAL.ECHO", false);
  transcript << group;
  // The answer to GROUP is "211 count first last name". If it is an error, sscanf fills nothing,
  // count stays 0 and no article is asked for.
  unsigned count = 0, first = 0, last = 0;
  std::sscanf(group.c_str(), "211 %u %u %u", &count, &first, &last);
  // The marker line ends in a bare LF, so the first CRLF after it is the end of the server's
  // status line, which articlesOf relies on.
  for (unsigned n = first; count > 0 && n <= last; ++n)
    transcript << "#ARTICLE " << n << "\n" << command(fd, "ARTICLE " + std::to_string(n), true);
  transcript << command(fd, "QUIT", false);
  close(fd);
  stopServer(server);
  return 0;
}

// One article's header value ("From: ...") and its body.
struct Article {
  std::map<std::string, std::string> headers;
  std::string body;
};

// Cuts the transcript at the "#ARTICLE" markers that converse wrote and splits each article into
// headers and body.
std::vector<Article> articlesOf(const std::string& transcript) {
  std::vector<Article> articles;
  size_t pos = 0;
  while ((pos = transcript.find("#ARTICLE ", pos)) != std::string::npos) {
    size_t start = transcript.find("\r\n", pos);
    size_t end = transcript.find("\r\n.\r\n", pos);
    if (start == std::string::npos || end == std::string::npos) break;
    if (transcript.compare(transcript.find('\n', pos) + 1, 3, "220") != 0) {
      pos = end;
      continue;
    }
    // Leaves out the status line in front and the closing "." line.
    std::string text = transcript.substr(start + 2, end - start - 2);
    Article article;
    // The first empty line parts headers from body. Without one, the whole text counts as headers
    // and the body stays empty.
    size_t blank = text.find("\r\n\r\n");
    std::string head = text.substr(0, blank);
    article.body = blank == std::string::npos ? "" : text.substr(blank + 4);
    size_t line = 0;
    while (line < head.size()) {
      size_t next = head.find("\r\n", line);
      // The last header has no CRLF left, as head was cut in front of it; line then moves past the
      // end and the loop stops.
      if (next == std::string::npos) next = head.size();
      std::string field = head.substr(line, next - line);
      size_t colon = field.find(": ");
      // The split is at the first ": ", so a value may hold more of them. A line without one is
      // skipped, and a repeated header keeps its last value.
      if (colon != std::string::npos)
        article.headers[field.substr(0, colon)] = field.substr(colon + 2);
      line = next + 2;
    }
    articles.push_back(article);
    pos = end;
  }
  return articles;
}
}  // namespace

using JamnntpdPeer = OutboundNode;

TEST_F(JamnntpdPeer, ServesTheArticlesWriteToJamEchoPosted) {
  REQUIRE_PEER(jamnntpd, "jamnntpd");
  if (geteuid() != 0) GTEST_SKIP() << "jamnntpd needs a private network namespace (root)";
  std::string script;
  // The number goes into the sender, subject and text of each post, so a mix-up between posts
  // shows when an article is checked.
  for (int n = 1; n <= 4; ++n) {
    std::string number = std::to_string(n);
    dir.write("t" + number + ".tpl", "Text number " + number + " for ~T\r");
    script += "WRITETOJAMECHO " + dir.file("jam/local") + " \"Poster " + number +
              "\" 2:450/1 \"All\" t" + number + ".tpl \"Subject " + number + "\"\n";
  }
  // A single message is enough to run the whole script and make all four posts.
  dir.write("1.msg", netmail(0x0001).bytes());
  // The placeholder makes the folder in which the JAM base is then created.
  dir.write("jam/placeholder", "");
  ASSERT_EQ(run(script).status, 0);

  std::string root = dir.file("nntp");
  std::filesystem::create_directories(root);
  // The letter A ties the group to the line in the allow file, which admits the loopback address
  // to it.
  std::ofstream(root + "/groups") << "LOCAL.ECHO A 2:450/1 " << dir.file("jam/local") << "\n";
  std::ofstream(root + "/allow") << "127.0.0.1 A -\n";
  // Opening the stream and dropping it creates an empty file.
  std::ofstream(root + "/users");
  std::ofstream(root + "/xlat") << "read * unknown-8bit\npost * \"\"\n";

  int status = inPrivateNetwork([&] { return converse(*jamnntpd, root); }, 30);
  if (status == kNoPrivateNetwork) GTEST_SKIP() << "no private network namespace could be had";
  ASSERT_EQ(status, 0) << dir.read("nntp/server.out") << dir.read("nntp/jamnntpd.log");

  std::string transcript = dir.read("nntp/transcript");
  // The CRLF in front means the name begins a line, as in the answer to LIST; in the answer to
  // GROUP it comes after the numbers.
  EXPECT_NE(transcript.find("\r\nLOCAL.ECHO "), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("211 "), std::string::npos) << transcript;
  std::vector<Article> articles = articlesOf(transcript);
  // This jamnntpd build shows every second message of the base.
  ASSERT_GE(articles.size(), 2u) << transcript;
  for (const Article& article : articles) {
    auto subject = article.headers.find("Subject");
    ASSERT_NE(subject, article.headers.end()) << transcript;
    // The last character is the whole number, which holds as long as there are fewer than ten
    // posts.
    std::string number = subject->second.substr(subject->second.size() - 1);
    EXPECT_EQ(subject->second, "Subject " + number);
    // The sender name and the origin address 2:450/1.
    ASSERT_EQ(article.headers.count("From"), 1u);
    // The address is written back to front: node 1, net 450, zone 2.
    EXPECT_EQ(article.headers.at("From"), "\"Poster " + number + " -> All\" <0@1.450.2>");
    // ~T was filled from 1.msg, which is addressed to Bob, though the post itself goes to All.
    EXPECT_NE(article.body.find("Text number " + number + " for Bob"), std::string::npos)
        << article.body;
    EXPECT_NE(article.body.find("--- Kelvane 3.06/i586-pc-linux-gnulibc1"), std::string::npos)
        << article.body;
  }
}
