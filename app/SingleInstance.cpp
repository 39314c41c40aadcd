// The lock (wxSingleInstanceChecker) and the Unix socket of the one running program, with GIO on GLib's
// default main context, which wxGTK runs. The exchange is one line each way: "RAISE<tab>UNIT\n", then "OK\n".
#include "app/SingleInstance.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <wx/snglinst.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const lockName = "instance.lock";
const char* const socketName = "instance.socket";
const char* const requestStart = "RAISE\t";
// A request is one short line; anything longer is not one of ours.
const size_t maxRequestBytes = 4096;
// How long a later start tries to reach the running program, which may itself be starting.
const gint64 handOverMicroseconds = 5 * G_USEC_PER_SEC;

// Whether the peer of a connected Unix socket runs as this user.
bool PeerIsThisUser(GSocketConnection* connection)
{
    GCredentials* credentials = g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
    if (!credentials)
        return false;
    bool same = g_credentials_get_unix_user(credentials, nullptr) == getuid();
    g_object_unref(credentials);
    return same;
}
} // namespace

struct SingleInstance::Listener
{
    ~Listener()
    {
        g_cancellable_cancel(cancellable);
        if (service)
        {
            g_socket_service_stop(service);
            g_socket_listener_close(G_SOCKET_LISTENER(service));
            g_object_unref(service);
        }
        g_object_unref(cancellable);
        if (!path.empty())
            unlink(path.c_str());
    }

    GSocketService* service = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    RequestHandler handler;
    std::string path;
};

namespace
{
// One connection of a later start, read without blocking the window.
struct Request
{
    ~Request()
    {
        g_object_unref(connection);
        g_object_unref(cancellable);
    }
    GSocketConnection* connection;
    GCancellable* cancellable;
    SingleInstance::Listener* listener;
    std::string bytes;
    char buffer[512];
};

void ReadMore(Request* request);

void OnRead(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* request = static_cast<Request*>(data);
    gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    // Cancelled (the program is ending: the listener is gone), failed, or closed before a whole line.
    if (count <= 0 || g_cancellable_is_cancelled(request->cancellable))
    {
        delete request;
        return;
    }
    request->bytes.append(request->buffer, size_t(count));
    size_t end = request->bytes.find('\n');
    if (end == std::string::npos)
    {
        if (request->bytes.size() > maxRequestBytes)
            delete request;
        else
            ReadMore(request);
        return;
    }
    std::string line = request->bytes.substr(0, end);
    if (line.compare(0, std::strlen(requestStart), requestStart) != 0)
    {
        delete request;
        return;
    }
    wxString unit = wxString::FromUTF8(line.substr(std::strlen(requestStart)));
    // The later start ends as soon as it is answered; the window comes forward meanwhile.
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(request->connection));
    g_output_stream_write_all(out, "OK\n", 3, nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(request->connection), nullptr, nullptr);
    SingleInstance::RequestHandler handler = request->listener->handler;
    delete request;
    if (handler)
        handler(unit);
}

void ReadMore(Request* request)
{
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(request->connection));
    g_input_stream_read_async(in, request->buffer, sizeof request->buffer, G_PRIORITY_DEFAULT,
                              request->cancellable, OnRead, request);
}

gboolean OnIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
{
    auto* listener = static_cast<SingleInstance::Listener*>(data);
    // Only this user's own later start may bring the window forward or choose a unit in it.
    if (!PeerIsThisUser(connection))
        return TRUE;
    auto* request = new Request();
    request->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
    request->cancellable = G_CANCELLABLE(g_object_ref(listener->cancellable));
    request->listener = listener;
    ReadMore(request);
    return TRUE;
}
} // namespace

SingleInstance::SingleInstance() {}

SingleInstance::~SingleInstance() {}

wxString SingleInstance::PrivateFolder()
{
    std::string base = g_get_user_runtime_dir();
    std::string path = base + "/nadrixremote";
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return wxString();
    struct stat info;
    // Not a link, a folder of this user's own that nobody else may enter.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return wxString();
    return wxString::FromUTF8(path);
}

bool SingleInstance::Claim(RequestHandler handler)
{
    folder = PrivateFolder();
    if (folder.empty())
        return true;
    checker.reset(new wxSingleInstanceChecker());
    if (!checker->Create(lockName, folder))
        return true;
    if (checker->IsAnotherRunning())
        return false;

    listener.reset(new Listener());
    listener->handler = std::move(handler);
    listener->path = std::string(folder.utf8_str()) + "/" + socketName;
    // A socket left by a program that ended without cleaning up (the lock shows that none runs now).
    unlink(listener->path.c_str());
    GSocketAddress* address = g_unix_socket_address_new(listener->path.c_str());
    listener->service = g_socket_service_new();
    bool listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(listener->service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(address);
    if (!listening)
    {
        // Later starts cannot reach this one; they will say so. This one runs all the same.
        listener.reset();
        return true;
    }
    g_signal_connect(listener->service, "incoming", G_CALLBACK(OnIncoming), listener.get());
    g_socket_service_start(listener->service);
    return true;
}

bool SingleInstance::HandOver(const wxString& unit)
{
    if (folder.empty())
        return false;
    std::string path = std::string(folder.utf8_str()) + "/" + socketName;
    std::string line = requestStart;
    for (char c : std::string(unit.utf8_str()))
        line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';

    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    bool answered = false;
    gint64 end = g_get_monotonic_time() + handOverMicroseconds;
    do
    {
        GSocketConnection* connection =
            g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
        if (!connection)
        {
            // The running program may not be listening yet.
            g_usleep(100 * 1000);
            continue;
        }
        if (PeerIsThisUser(connection))
        {
            GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
            GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
            char reply[16] = {};
            gsize got = 0;
            if (g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr) &&
                g_input_stream_read_all(in, reply, sizeof reply - 1, &got, nullptr, nullptr))
                answered = std::strncmp(reply, "OK\n", 3) == 0;
        }
        g_object_unref(connection);
        break;
    } while (g_get_monotonic_time() < end);
    g_object_unref(address);
    g_object_unref(client);
    return answered;
}
