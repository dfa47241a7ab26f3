// A TLS web server on 127.0.0.1 for the download tests (tests/web/tls_server.py): it serves the
// files of a folder under a certificate for 127.0.0.1 made for this run with openssl, which the
// test trusts by naming it in VEXAL_CA_FILE.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class TlsServer {
public:
    // Serves `folder`; the certificate and key go into `keyFolder`.
    TlsServer(const std::string& folder, const std::string& keyFolder)
        : m_cert(keyFolder + "/cert.pem"), m_key(keyFolder + "/key.pem") {
        const std::string make =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            m_key + "' -out '" + m_cert + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0) return;
        int out[2];
        if (::pipe(out) != 0) return;
        const std::string script = VEXAL_TEST_DATA "/../web/tls_server.py";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execlp("python3", "python3", script.c_str(), folder.c_str(), m_cert.c_str(),
                     m_key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        m_port = ReadPort(out[0]);
        ::close(out[0]);
    }
    ~TlsServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }
    const std::string& CaFile() const { return m_cert; }

private:
    // The first line the server prints, waited for at most ten seconds.
    static int ReadPort(int fd) {
        std::string line;
        char c;
        for (pollfd p{fd, POLLIN, 0};
             line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0;) {
            if (::read(fd, &c, 1) != 1) break;
            line += c;
        }
        return std::atoi(line.c_str());
    }

    std::string m_cert, m_key;
    pid_t m_pid = -1;
    int m_port = 0;
};
