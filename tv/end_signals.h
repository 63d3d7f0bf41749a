// The signals that end a program at the terminal: hangup (the terminal
// closed, the session dropped), interrupt, quit and terminate. Their handler
// only notes the signal; the program sees it where it waits for a key and
// ends there the way it ends on a failure.
#pragma once

// Installs the handler for each of the four that is not ignored (a run under
// nohup keeps ignoring hangups). A wait that a signal interrupts is not
// restarted, so a blocked read returns at once. Called before the screen
// starts, as ncurses puts its own handlers only where it finds none.
void catchEndSignals();

// The first of the signals caught, 0 while none has come.
int endSignal();

// Waits until the descriptor has input; false when a signal has come,
// before the call or during the wait.
bool waitForInput(int fd);
