// The machine's own floor for starting a windowed program that listens: a Qt Widgets program that
// shows one window and, on its first event-loop turn, listens on a TCP port and appends
// "Listening on port N" to the file named by its first argument. bench_app_start starts it the
// same way it starts the program and times both against each other.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(800, 600);
    window.setWindowTitle("start floor");
    window.show();
    const char* logPath = argc > 1 ? argv[1] : nullptr;
    int listening = -1;
    QTimer::singleShot(0, [&] {
        listening = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        socklen_t length = sizeof address;
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listening, 16) != 0 || ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("start floor: listen");
            return;
        }
        if (logPath != nullptr) {
            if (std::FILE* log = std::fopen(logPath, "a")) {
                std::fprintf(log, "Listening on port %u\n", static_cast<unsigned>(ntohs(address.sin6_port)));
                std::fclose(log);
            }
        }
    });
    const int code = QApplication::exec();
    if (listening >= 0) {
        ::close(listening);
    }
    return code;
}
