#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host.h"

TEST(KeyWait, ReturnsAtOnceWhenStdinIsNoTerminal) {
  ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
  hostKeyWait();  // would block forever if it waited
  SUCCEED();
}

// On a terminal: one key, no Enter, no echo, and the terminal as it was after.
TEST(KeyWait, TakesOneKeyWithoutEchoAndRestoresTheTerminal) {
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(20);
    hostKeyWait();
    struct termios t;
    tcgetattr(STDIN_FILENO, &t);
    _exit((t.c_lflag & ECHO) && (t.c_lflag & ICANON) ? 0 : 3);
  }
  // Wait for the child to take the terminal out of line mode.
  struct termios t;
  for (int i = 0; i < 2000; i++) {
    tcgetattr(master, &t);
    if (!(t.c_lflag & ICANON)) break;
    usleep(1000);
  }
  EXPECT_FALSE(t.c_lflag & ECHO);
  ASSERT_EQ(write(master, "x", 1), 1);  // no newline follows
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the terminal is back in line mode with echo";
  std::string shown;
  char buf[256];
  struct pollfd p = {master, POLLIN, 0};
  while (poll(&p, 1, 50) > 0) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, (size_t)n);
  }
  EXPECT_EQ(shown.find('x'), std::string::npos) << "the key was echoed: " << shown;
  close(master);
}
