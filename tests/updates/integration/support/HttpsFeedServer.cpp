/*
 * Runs a throwaway https server in a python3 child process and makes the process trust the
 * authority that signed its certificates. The constructor makes an authority and two server
 * certificates with openssl, starts the script and reads back the two ports it listens on, one for
 * each certificate. Whatever goes wrong on the way is kept as a text in `unavailable_` instead of
 * being thrown, so that callers can skip. trustOnly is a separate step, to be called once the
 * authority's file exists. The destructor ends the child before it removes the keys.
 */
#include "updates/integration/support/HttpsFeedServer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::updates::testing {

namespace fs = std::filesystem;

namespace {

// The first port printed has the right certificate, the second the wrong one; the flush is needed
// because output to a pipe is buffered and the parent waits for that line. Each request has its
// own thread and the TLS handshake is left to it, so a stalled client does not hold up others. The
// slices cut the prefix off: "/redirect/" has 10 characters and "/redirect-http/" 15, so
// "/redirect/a" leads to "/a". The last wait keeps the process alive, since daemon threads alone
// would not.
constexpr const char* serverScript = R"PY(
import http.server, socketserver, ssl, sys, threading, time

root, cert, key, wrong_cert, wrong_key = sys.argv[1:6]

class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith('/redirect-http/'):
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.1:%d/%s' % (self.server.server_port, self.path[15:]))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/redirect/'):
            self.send_response(302)
            self.send_header('Location', '/' + self.path[10:])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/stall/'):
            self.send_response(200)
            self.send_header('Content-Length', '100000')
            self.end_headers()
            self.wfile.write(b'x' * 10)
            self.wfile.flush()
            time.sleep(60)
            return
        super().do_GET()

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

def serve(cert_file, key_file):
    server = Server(('127.0.0.1', 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_port

print(serve(cert, key), serve(wrong_cert, wrong_key), flush=True)
threading.Event().wait()
)PY";

/// Runs a shell command line made of fixed texts and paths of this test's own; true on success.
bool run(const std::string& command) {
    // The output is thrown away, so a caller learns only whether the command worked. The shell is
    // needed for `command -v`, which is built into it.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

// The namespace and its mounts last as long as the process, so the work is done once and later
// calls get the first answer. An empty text means success.
std::string trustOnly(const fs::path& authority) {
    static std::string entered;
    static bool tried = false;
    if (tried) {
        return entered;
    }
    tried = true;
    if (::geteuid() != 0) {
        return entered = "needs root for a private mount namespace";
    }
    // This moves only the calling thread, and threads it starts later inherit the new namespace,
    // so it has to come before the threads that make connections.
    if (::unshare(CLONE_NEWNS) != 0) {
        return entered = fmt::format("no private mount namespace: {}", std::strerror(errno));
    }
    // Making the whole mount tree private comes first; otherwise the bind mount over the
    // certificate bundle could spread to the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(authority.c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr) != 0) {
        return entered = fmt::format("the certificate bundle cannot be replaced: {}", std::strerror(errno));
    }
    return entered;
}

HttpsFeedServer::HttpsFeedServer(fs::path folder) : folder_(std::move(folder)), keys_(folder_ / ".keys") {
    if (::geteuid() != 0) {
        unavailable_ = "needs root for a private mount namespace";
        return;
    }
    if (!run("command -v python3") || !run("command -v openssl")) {
        unavailable_ = "needs python3 and openssl";
        return;
    }
    fs::create_directories(keys_);
    authority_ = keys_ / "authority.pem";
    const auto k = keys_.string();
    // The authority comes first because it signs the other two, and the chain stops at the first
    // failure. Without `-copy_extensions copy` the subjectAltName of a request would not reach its
    // certificate, and the right one would no longer match 127.0.0.1.
    const bool made =
        run(fmt::format("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                        "-subj /CN=OrvaneTestAuthority -keyout {0}/authority.key -out {0}/authority.pem",
                        k)) &&
        run(fmt::format("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 "
                        "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout {0}/server.key -out {0}/server.csr",
                        k)) &&
        run(fmt::format("openssl x509 -req -in {0}/server.csr -CA {0}/authority.pem -CAkey {0}/authority.key "
                        "-CAcreateserial -days 2 -copy_extensions copy -out {0}/server.pem",
                        k)) &&
        run(fmt::format("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=wrong.invalid "
                        "-addext subjectAltName=DNS:wrong.invalid -keyout {0}/wrong.key -out {0}/wrong.csr",
                        k)) &&
        run(fmt::format("openssl x509 -req -in {0}/wrong.csr -CA {0}/authority.pem -CAkey {0}/authority.key "
                        "-CAcreateserial -days 2 -copy_extensions copy -out {0}/wrong.pem",
                        k));
    if (!made) {
        unavailable_ = "the test certificates could not be made with openssl";
        return;
    }
    std::ofstream(keys_ / "server.py") << serverScript;
    int output[2];
    // With O_CLOEXEC both ends close when python3 starts; only the copy that dup2 puts on standard
    // output stays open.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        unavailable_ = "no pipe";
        return;
    }
    // If fork fails, no writer is left once the parent closes its end, so the read below meets the
    // end of the pipe and reports that the server did not start.
    server_ = ::fork();
    if (server_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        const auto script = (keys_ / "server.py").string();
        const auto root = folder_.string();
        const auto cert = (keys_ / "server.pem").string();
        const auto key = (keys_ / "server.key").string();
        const auto wrongCert = (keys_ / "wrong.pem").string();
        const auto wrongKey = (keys_ / "wrong.key").string();
        ::execlp("python3", "python3", script.c_str(), root.c_str(), cert.c_str(), key.c_str(), wrongCert.c_str(),
                 wrongKey.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    FILE* ports = ::fdopen(output[0], "r");
    // This blocks until the script has printed its ports. If the child ends before that, the pipe
    // closes and fewer than two numbers are read.
    if (!ports || std::fscanf(ports, "%d %d", &port_, &wrongPort_) != 2) {
        unavailable_ = "the https server did not start";
    }
    if (ports) {
        std::fclose(ports);
    }
}

HttpsFeedServer::~HttpsFeedServer() {
    // The check matters, as kill with 0 or -1 would reach a whole group of processes or nearly all
    // of them. Waiting for the child afterwards leaves no zombie and makes sure it no longer uses
    // the files.
    if (server_ > 0) {
        ::kill(server_, SIGKILL);
        ::waitpid(server_, nullptr, 0);
    }
    // The error code keeps remove_all from throwing out of a destructor. The served folder itself
    // stays for its owner to remove.
    std::error_code ignored;
    fs::remove_all(keys_, ignored);
}

std::string HttpsFeedServer::url(const std::string& path) const {
    return fmt::format("https://127.0.0.1:{}/{}", port_, path);
}

std::string HttpsFeedServer::wrongHostUrl(const std::string& path) const {
    // The address is the same as for url; only the port differs, and behind it the certificate
    // names wrong.invalid.
    return fmt::format("https://127.0.0.1:{}/{}", wrongPort_, path);
}

} // namespace ov::updates::testing
