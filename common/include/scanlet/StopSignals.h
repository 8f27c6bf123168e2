// SIGTERM and SIGINT as a request to stop. The handler only notes the request; the program acts
// on it where that is safe: between two exchanges with the scanner, never inside a write.
#pragma once

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace scanlet
{

class StopSignals
{
  public:
    StopSignals()
    {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            s_pipe[0] = s_pipe[1] = -1;
        struct sigaction action = {};
        action.sa_handler = &StopSignals::note;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &m_previousTerm);
        ::sigaction(SIGINT, &action, &m_previousInt);
    }
    ~StopSignals()
    {
        ::sigaction(SIGTERM, &m_previousTerm, nullptr);
        ::sigaction(SIGINT, &m_previousInt, nullptr);
        for (int& end : s_pipe) {
            if (end >= 0)
                ::close(end);
            end = -1;
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static bool requested() { return s_requested != 0; }
    // Readable from the first signal on, for a poll or a socket notifier; -1 if there is none.
    static int descriptor() { return s_pipe[0]; }

  private:
    static void note(int)
    {
        s_requested = 1;
        if (s_pipe[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
        }
    }

    static inline volatile std::sig_atomic_t s_requested = 0;
    static inline int s_pipe[2] = {-1, -1};
    struct sigaction m_previousTerm = {};
    struct sigaction m_previousInt = {};
};

} // namespace scanlet
