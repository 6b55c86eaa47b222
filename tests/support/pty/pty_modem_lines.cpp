// Pseudo-terminals have no modem control lines, and the serial-port library reads them when it
// opens a port, so it refuses a pty. This test program answers those requests for a pty with
// "no lines set" and passes every other ioctl through, so the real library opens the pty end
// of a socat pair like a serial port.

#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    const int result = next(fd, request, argument);
    if (result < 0 && errno == ENOTTY) {
        if (request == TIOCMGET) {
            if (argument)
                std::memset(argument, 0, sizeof(int));
            return 0;
        }
        if (request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)
            return 0;
    }
    return result;
}
