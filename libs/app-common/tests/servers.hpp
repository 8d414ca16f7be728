/*
 * Starts local HTTP and HTTPS servers for the length of an object's life and hands out their URLs.
 * Apache builds its folder, certificates, password files and configuration, starts the daemon and
 * returns once its ports answer; its destructor stops the daemon and deletes the folder.
 * ScriptedServer runs one thread that reads a request, records it and sends back whatever text the
 * script returns, usually built with reply(). The free functions below serve the two classes with
 * ports, shell commands and files. Everything listens on the loopback address only.
 */
#pragma once
// Real servers for the remote-storage tests and benchmarks: Apache httpd with mod_dav over HTTP and HTTPS (a
// throwaway certificate authority made with the openssl CLI, a second HTTPS port as another
// origin), and a small scripted loopback server for replies Apache will not give.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace norva::common::testing {

namespace fs = std::filesystem;

// Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one it
// chose. The socket is then closed so that the server can bind the port itself.
inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A completed TCP connection is enough, with no request or TLS handshake, so the same probe works
// for the HTTP and HTTPS ports.
inline bool port_answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

inline void run(const std::string& command) {
  // The braces group the whole command, so the redirection covers each part of an && chain and not
  // just the last one. As the output is discarded, the exception carries the command text.
  if (std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

// Returns what the command printed, without trailing newlines and spaces, so that it can be placed
// inside a line of a password file. The exit status is not looked at: a command that prints
// nothing gives an empty string.
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

inline void write_text(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the content is on file before a
  // following shell command or the daemon reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// Users: "alice" / "wonder land" (basic at /dav, digest at /digest). /dav/forbidden answers 403;
// /away redirects to the other origin, /same to /dav on the same origin.
class Apache {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "wonder land";

  // The order matters: the folder must exist before the certificates and password files go into
  // it, and the ports must be chosen before config() writes them. The constructor returns only
  // when the server can be used, and throws otherwise.
  Apache() {
    root_ = fs::temp_directory_path() / ("norva-apache-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same pid may have left.
    fs::remove_all(root_);
    fs::create_directories(root_ / "dav" / "forbidden");
    fs::create_directories(root_ / "lock");
    const std::string r = root_.string();
    run("cd " + r +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -keyout ca.key -out ca.pem -days 2 -subj /CN=Norva-Test-CA"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -keyout server.key -out server.csr -subj /CN=127.0.0.1"
        " && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nextendedKeyUsage=serverAuth\\n'"
        " > ext.cnf && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key"
        " -CAcreateserial -out server.pem -days 2 -extfile ext.cnf");
    const std::string hash = output_of("openssl passwd -apr1 '" + std::string(kPassword) + "'");
    write_text(root_ / "passwd", std::string(kUser) + ":" + hash + "\n");
    // Digest authentication stores the MD5 of user:realm:password. The realm "dav" is part of the
    // hash, so it must equal the AuthName in config(), or each login at /digest would fail.
    const std::string digest = output_of("printf '%s' '" + std::string(kUser) + ":dav:" +
                                         kPassword + "' | openssl md5 -r | cut -d' ' -f1");
    write_text(root_ / "digest", std::string(kUser) + ":dav:" + digest + "\n");
    http_port_ = free_port();
    https_port_ = free_port();
    other_port_ = free_port();
    write_text(root_ / "httpd.conf", config());
    if (::geteuid() == 0) {
      // The children run as www-data and must write the shared folder.
      if (passwd* user = ::getpwnam("www-data")) {
        for (const char* folder : {"dav", "dav/forbidden", "lock"}) {
          (void)::chown((root_ / folder).c_str(), user->pw_uid, user->pw_gid);
        }
      }
    }
    run("/usr/sbin/apache2 -f " + r + "/httpd.conf -k start");
    // The start command returns before the ports are sure to be open, so they are polled for about
    // ten seconds, 200 times 50 ms. On giving up, the server's own error log goes into the
    // exception.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (port_answers(http_port_) && port_answers(https_port_) && port_answers(other_port_)) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("apache did not start: " + output_of("cat " + r + "/error.log"));
  }

  ~Apache() {
    (void)std::system(("/usr/sbin/apache2 -f " + root_.string() + "/httpd.conf -k stop "
                       ">/dev/null 2>&1")
                          .c_str());
    // Stopping is asynchronous as well. Apache removes its pid file when it shuts down, so waiting
    // for that, about five seconds at most, keeps the folder in place while the daemon still uses
    // it.
    for (int attempt = 0; attempt < 100 && fs::exists(root_ / "httpd.pid"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // With an error code, remove_all reports failure without throwing, which matters inside a
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string https_url(const std::string& path = "/dav") const {
    return "https://127.0.0.1:" + std::to_string(https_port_) + path;
  }
  std::string http_url(const std::string& path = "/dav") const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + path;
  }
  int other_port() const { return other_port_; }
  std::string ca_file() const { return (root_ / "ca.pem").string(); }
  fs::path dav_folder() const { return root_ / "dav"; }

 private:
  // Reads the three port fields, so it must run after they are set. Paths are absolute and lie
  // under root_, apart from the installed modules.
  std::string config() const {
    const std::string r = root_.string();
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string text = "ServerRoot " + r + "\nPidFile " + r + "/httpd.pid\nErrorLog " + r +
                       "/error.log\nLogLevel warn\nServerName 127.0.0.1\n";
    // One name gives both parts of the directive: "dav_fs" becomes dav_fs_module and
    // mod_dav_fs.so. A module must be listed here before the configuration below can use its
    // directives.
    for (const char* module :
         {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "auth_digest",
          "authz_user", "dav", "dav_fs", "ssl", "alias", "socache_shmcb"}) {
      text += "LoadModule " + std::string(module) + "_module " + modules + "mod_" + module +
              ".so\n";
    }
    text += "User www-data\nGroup www-data\n";
    for (int port : {http_port_, https_port_, other_port_}) {
      text += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
    }
    // Both /dav and /digest map to the same folder, so a file stored through one is visible
    // through the other. The forbidden section must follow the one for /dav, since later Location
    // sections override earlier ones. A 307 redirect obliges the client to repeat the method and
    // body, which a 302 does not guarantee.
    text += "DavLockDB " + r + "/lock/DavLock\nDocumentRoot " + r + "/dav\n" + "<Directory " + r +
            "/dav>\n  Require all granted\n</Directory>\n" + "Alias /dav " + r + "/dav\n" +
            "Alias /digest " + r + "/dav\n" +
            "<Location /dav>\n  Dav On\n  AuthType Basic\n  AuthName dav\n  AuthUserFile " + r +
            "/passwd\n  Require valid-user\n</Location>\n" +
            "<Location /dav/forbidden>\n  Require all denied\n</Location>\n" +
            "<Location /digest>\n  Dav On\n  AuthType Digest\n  AuthName dav\n"
            "  AuthDigestProvider file\n  AuthUserFile " +
            r + "/digest\n  Require valid-user\n</Location>\n" +
            "Redirect 302 /away https://127.0.0.1:" + std::to_string(other_port_) + "/dav\n" +
            "Redirect 307 /same /dav\n";
    // Both HTTPS hosts use the same certificate and inherit the locations above. They differ only
    // in port, which is enough to make them different origins.
    for (int port : {https_port_, other_port_}) {
      text += "<VirtualHost 127.0.0.1:" + std::to_string(port) +
              ">\n  SSLEngine on\n  SSLCertificateFile " + r +
              "/server.pem\n  SSLCertificateKeyFile " + r + "/server.key\n</VirtualHost>\n";
    }
    return text;
  }

  fs::path root_;
  int http_port_ = 0;
  int https_port_ = 0;
  int other_port_ = 0;
};

// One request as the scripted server read it.
struct SeenRequest {
  std::string method;
  // Taken from the request line as sent, so percent escapes are still in place.
  std::string target;
  // The request line and headers, without the blank line that ends them.
  std::string head;
  std::string body;
};

// Answers every request with the script's raw reply text, one request per connection.
class ScriptedServer {
 public:
  using Script = std::function<std::string(const SeenRequest&)>;

  // The socket is already listening when the thread starts, so a client may connect as soon as the
  // constructor returns. The thread starts in the body because it uses mutex_ and seen_, which are
  // declared after thread_ and would not be ready in the initializer list.
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag is set before the shutdown, which wakes a blocked accept. The listener is closed only
  // after the join, so the thread does not use a descriptor number that has been given to
  // something else.
  ~ScriptedServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<SeenRequest> seen() {
    // Returns a copy made under the lock, so a test can inspect it while the server thread adds
    // more.
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Handles one connection at a time, and moves on only when the client has closed its side.
  void serve() {
    while (!stopping_) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      SeenRequest request;
      if (read_request(connection, request)) {
        {
          // Recorded before the reply goes out, so a client that has its reply will find the
          // request in seen(). The lock is released before the script runs, which lets the script
          // call seen() itself. The script runs on this thread, not on the test's.
          std::lock_guard lock(mutex_);
          seen_.push_back(request);
        }
        const std::string reply = script_(request);
        ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      ::shutdown(connection, SHUT_WR);
      char drain[256];
      // The write side is already shut, so the client sees the end of the reply. Reading until it
      // closes avoids closing with unread input, which could reset the connection and lose the
      // reply on its way.
      while (::recv(connection, drain, sizeof drain, 0) > 0) {
      }
      ::close(connection);
    }
  }

  // Returns false when the peer closes or fails before the request is complete; serve() then
  // neither records nor answers it.
  static bool read_request(int connection, SeenRequest& request) {
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    while (head_end == std::string::npos) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(got));
      // Searches all the data so far, not just the new piece, because the blank line may be split
      // between two reads.
      head_end = data.find("\r\n\r\n");
    }
    request.head = data.substr(0, head_end);
    request.method = request.head.substr(0, request.head.find(' '));
    // For "PUT /a HTTP/1.1" the method has 3 characters, so the target begins at 4 and runs to the
    // space at 6, giving "/a".
    const std::size_t target_begin = request.method.size() + 1;
    request.target =
        request.head.substr(target_begin, request.head.find(' ', target_begin) - target_begin);
    std::size_t length = 0;
    // The leading line break ties the match to the start of a header line, so a longer name that
    // ends the same way is not taken for it. Without the header the length stays 0.
    for (const char* key : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
      const std::size_t at = request.head.find(key);
      if (at != std::string::npos) length = std::stoul(request.head.substr(at + std::strlen(key)));
    }
    // The last read may have brought part of the body along, so it starts with what follows the
    // four characters of the blank line. The loop then fetches the rest.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      request.body.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// The status is the code with its phrase, such as "404 Not Found". Each extra header must end with
// its own line break, because the blank line follows directly. The length comes from the body, so
// "abc" announces 3.
inline std::string reply(std::string_view status, std::string_view headers = "",
                         std::string_view body = "") {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n" + std::string(headers) +
         "\r\n" + std::string(body);
}

}  // namespace norva::common::testing
