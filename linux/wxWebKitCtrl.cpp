// The web view control over WebKitGTK (webkit2gtk-4.0): the WebKitWebView is the control's own GTK widget,
// and WebKit's signals are turned into the control's events. load-changed and load-failed give the load
// states, decide-policy the before-load events, the web context's download-started the download events.
// Every signal is connected with the control's glue as data and disconnected when the control goes, and
// downloads and script results only reach the control through a weak reference, since WebKit may report
// them after the control is gone.
#include "web/wxWebKitCtrl.h"

#include "DownloadFolder.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <wx/accel.h>
#include <wx/filename.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <memory>

wxIMPLEMENT_DYNAMIC_CLASS(wxWebKitCtrl, wxControl);

namespace
{
// Every WebKit download of the program lands in this one file of the download folder.
const char* const DownloadFileName = "installer_data.xml";

// Text-only zoom: each step scales the text by this factor, within these limits.
constexpr double TextZoomStep = 1.2;
constexpr double TextZoomMin = 0.5;
constexpr double TextZoomMax = 3.0;

wxString FromUTF8(const char* text)
{
    return text ? wxString::FromUTF8(text) : wxString();
}

WebKitWebView* AsView(void* view)
{
    return static_cast<WebKitWebView*>(view);
}

// The result of one script run, shared between the waiting caller and WebKit's callback, which may come
// after the caller has given up.
struct ScriptRun
{
    bool done = false;
    bool evalRefused = false; // the page's security policy forbids the wrapper's eval
    wxString result;
};

// Script results cross from the page's process as copies, which objects with functions or DOM nodes do
// not survive. The wrapper evaluates the script in the page's global scope (indirect eval, like a script of
// its own) and turns an object into its toString() text there; the tag in front says which it was.
const char* const ScriptWrapper =
    "(function (source) {"
    "  var value;"
    "  try { value = (0, eval)(source); }"
    "  catch (error) {"
    "    if (error instanceof EvalError && String(error.message).indexOf('unsafe-eval') >= 0) return "
    "['refused'];"
    "    throw error;"
    "  }"
    "  if (value !== null && (typeof value === 'object' || typeof value === 'function'))"
    "    return ['object', String(value)];"
    "  return ['value', value];"
    "})(%s)";

// The script as a JavaScript string literal.
wxString QuoteScript(const wxString& script)
{
    wxString quoted = "\"";
    for (wxUniChar ch : script)
    {
        switch (ch.GetValue())
        {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case 0x2028:
            quoted += "\\u2028";
            break;
        case 0x2029:
            quoted += "\\u2029";
            break;
        default:
            quoted += ch;
        }
    }
    return quoted + "\"";
}

wxString ValueText(JSCValue* value)
{
    const char* type;
    if (jsc_value_is_number(value) || jsc_value_is_string(value) || jsc_value_is_object(value))
    {
        // Numbers come out in JavaScript's own notation.
        g_autofree char* text = jsc_value_to_string(value);
        return FromUTF8(text);
    }
    if (jsc_value_is_boolean(value))
        return jsc_value_to_boolean(value) ? "true" : "false";
    if (jsc_value_is_null(value))
        type = "null";
    else if (jsc_value_is_undefined(value))
        type = "undefined";
    else
        type = "unknown";
    std::fprintf(stderr, "wxWebKitCtrl::RunScript - Unexpected return type: %s!\n", type);
    return "";
}

// Reads the wrapper's answer: ['object', text], ['value', value] or ['refused'].
void ReadWrappedResult(JSCValue* answer, ScriptRun& run)
{
    g_autoptr(JSCValue) tag = jsc_value_object_get_property_at_index(answer, 0);
    g_autofree char* tagText = jsc_value_to_string(tag);
    g_autoptr(JSCValue) value = jsc_value_object_get_property_at_index(answer, 1);
    if (g_strcmp0(tagText, "refused") == 0)
        run.evalRefused = true;
    else if (g_strcmp0(tagText, "object") == 0)
    {
        g_autofree char* text = jsc_value_to_string(value);
        run.result = FromUTF8(text);
    }
    else
        run.result = ValueText(value);
}

struct ScriptCall
{
    std::shared_ptr<ScriptRun> run;
    bool wrapped;
};

void OnScriptDone(GObject* source, GAsyncResult* res, gpointer data)
{
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
    if (value && call->wrapped && jsc_value_is_array(value))
        ReadWrappedResult(value, *call->run);
    else if (value)
        call->run->result = ValueText(value);
    else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        std::fprintf(stderr, "wxWebKitCtrl::RunScript - Unexpected return type: %s!\n", "exception");
    call->run->done = true;
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
}

gboolean KeepWaking(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Runs a script and waits for its answer by running the GLib loop, but never for ever: a page that does not
// answer within the bound leaves `run` not done. The periodic source wakes the loop so the bound is checked.
void EvaluateAndWait(WebKitWebView* view, GCancellable* cancellable, const wxString& script,
                     const std::shared_ptr<ScriptRun>& run, bool wrapped)
{
    webkit_web_view_evaluate_javascript(view, script.utf8_str(), -1, nullptr, nullptr, cancellable,
                                        OnScriptDone, new ScriptCall{run, wrapped});
    const gint64 deadline = g_get_monotonic_time() + gint64(wxWebKitCtrl::ScriptTimeoutMs) * 1000;
    const guint tick = g_timeout_add(50, KeepWaking, nullptr);
    while (!run->done && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

// Keys the web view sees, as wx key codes: letters as capitals, other printable characters as themselves.
int KeyCodeFor(guint keyval)
{
    switch (keyval)
    {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return WXK_RETURN;
    case GDK_KEY_Escape:
        return WXK_ESCAPE;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return WXK_TAB;
    case GDK_KEY_BackSpace:
        return WXK_BACK;
    case GDK_KEY_Delete:
        return WXK_DELETE;
    case GDK_KEY_Left:
        return WXK_LEFT;
    case GDK_KEY_Right:
        return WXK_RIGHT;
    case GDK_KEY_Up:
        return WXK_UP;
    case GDK_KEY_Down:
        return WXK_DOWN;
    case GDK_KEY_Home:
        return WXK_HOME;
    case GDK_KEY_End:
        return WXK_END;
    case GDK_KEY_Page_Up:
        return WXK_PAGEUP;
    case GDK_KEY_Page_Down:
        return WXK_PAGEDOWN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return WXK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return WXK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
        return WXK_ALT;
    default:
        break;
    }
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return WXK_F1 + int(keyval - GDK_KEY_F1);
    const gunichar ch = gdk_keyval_to_unicode(keyval);
    if (ch >= 'a' && ch <= 'z')
        return int(ch - 'a' + 'A');
    if (ch >= 0x20 && ch < 0x7f)
        return int(ch);
    return WXK_NONE;
}

void SetModifiers(wxKeyboardState& state, guint mask)
{
    state.SetShiftDown(mask & GDK_SHIFT_MASK);
    state.SetControlDown(mask & GDK_CONTROL_MASK);
    state.SetAltDown(mask & GDK_MOD1_MASK);
    state.SetMetaDown(mask & (GDK_META_MASK | GDK_SUPER_MASK));
}

const char* const InputSignals[] = {"button-press-event", "button-release-event", "motion-notify-event",
                                    "key-press-event", "key-release-event"};
} // namespace

// What ties the control to its web view: the signal connections (all made with the glue as data) and the
// state of the current main-frame load.
struct wxWebKitCtrl::Glue
{
    wxWebKitCtrl* ctrl;
    GCancellable* cancellable = g_cancellable_new();
    WebKitWebContext* context = nullptr;
    gulong downloadStartedId = 0;
    // WebKit reports FINISHED after a failure as well; the failure is the load's final state.
    bool loadFailed = false;
    // A person has pressed a mouse button or a key in the view since the last new-window request that came
    // from such a gesture. WebKit counts everything a click's handler does (and the timers it sets) as the
    // click's gesture, so this keeps it to one new window per press.
    bool gestureUnused = false;

    explicit Glue(wxWebKitCtrl* owner) : ctrl(owner) {}

    void Detach(WebKitWebView* view)
    {
        g_cancellable_cancel(cancellable);
        g_clear_object(&cancellable);
        if (context && downloadStartedId)
            g_signal_handler_disconnect(context, downloadStartedId);
        downloadStartedId = 0;
        g_clear_object(&context);
        if (view)
            g_signal_handlers_disconnect_by_data(view, this);
    }

    void SendState(int state, const char* uri)
    {
        wxWebKitStateChangedEvent event(ctrl);
        event.SetState(state);
        event.SetURL(FromUTF8(uri));
        ctrl->GetEventHandler()->ProcessEvent(event);
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent load, Glue* glue)
    {
        switch (load)
        {
        case WEBKIT_LOAD_STARTED:
            glue->loadFailed = false;
            glue->SendState(wxWEBKIT_STATE_START, webkit_web_view_get_uri(view));
            break;
        case WEBKIT_LOAD_COMMITTED:
            glue->SendState(wxWEBKIT_STATE_TRANSFERRING, webkit_web_view_get_uri(view));
            break;
        case WEBKIT_LOAD_FINISHED:
            if (!glue->loadFailed)
                glue->SendState(wxWEBKIT_STATE_STOP, webkit_web_view_get_uri(view));
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        }
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                 Glue* glue)
    {
        glue->loadFailed = true;
        // A load that was replaced by another one, or that became a download, did not fail: reporting it
        // would have the error page replace the very page or download that took its place.
        const bool replaced = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                              g_error_matches(error, WEBKIT_POLICY_ERROR,
                                              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        if (!replaced)
            glue->SendState(wxWEBKIT_STATE_FAILED, failingUri);
        // Handled: WebKit's own error page would start a load of its own.
        return TRUE;
    }

    static void OnTitle(WebKitWebView* view, GParamSpec*, Glue* glue)
    {
        glue->ctrl->SetPageTitle(FromUTF8(webkit_web_view_get_title(view)));
    }

    // Asks the control's handler about a navigation; true when the handler lets it go ahead.
    void AskBeforeLoad(WebKitNavigationAction* action, bool newWindow, WebKitPolicyDecision* decision)
    {
        wxWebKitBeforeLoadEvent event(ctrl);
        event.SetURL(FromUTF8(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))));
        event.SetNewWindow(newWindow);
        bool gesture = webkit_navigation_action_is_user_gesture(action);
        if (newWindow)
        {
            gesture = gesture && gestureUnused;
            if (gesture)
                gestureUnused = false;
        }
        event.SetUserGesture(gesture);
        ctrl->GetEventHandler()->ProcessEvent(event);
        if (!decision)
            return;
        // A new window is never opened, whatever the handler said.
        if (newWindow || event.IsCancelled())
            webkit_policy_decision_ignore(decision);
        else if (event.IsDownload())
            webkit_policy_decision_download(decision);
        else
            webkit_policy_decision_use(decision);
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, Glue* glue)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        {
            // A response the view cannot show is downloaded.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_mime_type_supported(response))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_download(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;

        // The handler may run nested event loops (a fetch with its progress dialog): keep the decision.
        g_object_ref(decision);
        glue->AskBeforeLoad(webkit_navigation_policy_decision_get_navigation_action(
                                WEBKIT_NAVIGATION_POLICY_DECISION(decision)),
                            type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, decision);
        g_object_unref(decision);
        return TRUE;
    }

    // A script's window.open reaches the view here, without a policy decision: it is reported like a link
    // that asks for a new window, and no window is made.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, Glue* glue)
    {
        glue->AskBeforeLoad(action, true, nullptr);
        return nullptr;
    }

    // Input reaches the control's handler first; the web view gets it whatever the handler did.
    static gboolean OnButton(GtkWidget*, GdkEventButton* gdk, Glue* glue)
    {
        const bool press = gdk->type == GDK_BUTTON_PRESS || gdk->type == GDK_2BUTTON_PRESS;
        const bool twice = gdk->type == GDK_2BUTTON_PRESS;
        if (!press && gdk->type != GDK_BUTTON_RELEASE)
            return FALSE;
        if (press)
            glue->gestureUnused = true;
        wxEventType type;
        switch (gdk->button)
        {
        case 1:
            type = press ? (twice ? wxEVT_LEFT_DCLICK : wxEVT_LEFT_DOWN) : wxEVT_LEFT_UP;
            break;
        case 2:
            type = press ? (twice ? wxEVT_MIDDLE_DCLICK : wxEVT_MIDDLE_DOWN) : wxEVT_MIDDLE_UP;
            break;
        case 3:
            type = press ? (twice ? wxEVT_RIGHT_DCLICK : wxEVT_RIGHT_DOWN) : wxEVT_RIGHT_UP;
            break;
        default:
            return FALSE;
        }
        wxMouseEvent event(type);
        event.m_clickCount = twice ? 2 : 1;
        glue->SendMouse(event, gdk->x_root, gdk->y_root, gdk->state);
        return FALSE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* gdk, Glue* glue)
    {
        wxMouseEvent event(wxEVT_MOTION);
        glue->SendMouse(event, gdk->x_root, gdk->y_root, gdk->state);
        return FALSE;
    }

    void SendMouse(wxMouseEvent& event, double xRoot, double yRoot, guint state)
    {
        // A window that holds the mouse capture receives the mouse, as anywhere else in wx.
        wxWindow* target = wxWindow::GetCapture();
        if (!target)
            target = ctrl;
        event.SetPosition(target->ScreenToClient(wxPoint(int(xRoot), int(yRoot))));
        SetModifiers(event, state);
        event.SetLeftDown(state & GDK_BUTTON1_MASK);
        event.SetMiddleDown(state & GDK_BUTTON2_MASK);
        event.SetRightDown(state & GDK_BUTTON3_MASK);
        event.SetEventObject(target);
        event.SetId(target->GetId());
        target->GetEventHandler()->ProcessEvent(event);
    }

    // Keys reach the window before the page, as everywhere in wx: first the window's shortcuts (the char
    // hook, from the control up to its top-level window, then the accelerators); a key taken there never
    // reaches the page. Every other key goes to the control's own handler and then to the page, whatever that
    // handler did. WebKit answers a key at once and hands a key that the page did not use back to GTK later,
    // as a copy of the event: the copy passes here untouched (WebKit's own handler must see it to let it go),
    // and OnKeyDone stops it there, so that no window sees one key twice.
    static gboolean OnKey(GtkWidget*, GdkEventKey* gdk, Glue* glue)
    {
        const bool press = gdk->type == GDK_KEY_PRESS;
        SeenKey& seen = press ? glue->lastPress : glue->lastRelease;
        const SeenKey key = SeenKey::Of(gdk);
        if (seen.Is(key))
            return FALSE;
        seen = key;
        if (press)
            glue->gestureUnused = true;

        wxKeyEvent event(press ? wxEVT_KEY_DOWN : wxEVT_KEY_UP);
        event.m_keyCode = KeyCodeFor(gdk->keyval);
        event.m_uniChar = gdk_keyval_to_unicode(gdk->keyval);
        event.m_rawCode = gdk->keyval;
        event.m_rawFlags = gdk->hardware_keycode;
        SetModifiers(event, gdk->state);
        event.SetTimestamp(gdk->time);
        event.SetEventObject(glue->ctrl);
        event.SetId(glue->ctrl->GetId());

        // A shortcut may close the window, and a handler may run an event loop in which it goes.
        wxWeakRef<wxWebKitCtrl> alive(glue->ctrl);
        if (press && glue->TakenAsShortcut(event))
            return TRUE;
        if (alive)
            glue->ctrl->GetEventHandler()->ProcessEvent(event);
        return FALSE;
    }

    // Runs only for a key that WebKit let go (a key is otherwise taken by WebKit's own handler): a key that
    // has been through OnKey has reached wx and the page, and ends here instead of going on up to the parent
    // windows, whose wx handlers would take it for a key of their own. Its window's mnemonics (Alt and the
    // underlined letter of a button) and menu accelerators still get it, as they get every key that the
    // focused control lets go: stopping the key here would otherwise keep it from them too.
    static gboolean OnKeyDone(GtkWidget* widget, GdkEventKey* gdk, Glue* glue)
    {
        const bool press = gdk->type == GDK_KEY_PRESS;
        const SeenKey& seen = press ? glue->lastPress : glue->lastRelease;
        if (!seen.Is(SeenKey::Of(gdk)))
            return FALSE;
        // The mnemonic's handler may close the window: nothing of the glue is used from here on.
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        if (press && GTK_IS_WINDOW(top))
            gtk_window_activate_key(GTK_WINDOW(top), gdk);
        return TRUE;
    }

    // One key event as GTK delivers it; WebKit hands back an exact copy of a key the page did not use.
    struct SeenKey
    {
        guint32 time = 0;
        guint keyval = 0;
        guint16 keycode = 0;
        guint state = 0;

        static SeenKey Of(const GdkEventKey* gdk)
        {
            return SeenKey{gdk->time, gdk->keyval, gdk->hardware_keycode, gdk->state};
        }
        // Events made up without a time cannot be told apart: each counts as a key of its own.
        bool Is(const SeenKey& other) const
        {
            return time != 0 && time == other.time && keyval == other.keyval && keycode == other.keycode &&
                   state == other.state;
        }
    };
    SeenKey lastPress;
    SeenKey lastRelease;

    // wx's own order for a key press: the char hook, then the accelerator tables of the control and its
    // parents up to the top-level window.
    bool TakenAsShortcut(const wxKeyEvent& key)
    {
        wxWeakRef<wxWebKitCtrl> alive(ctrl);
        wxKeyEvent hook(wxEVT_CHAR_HOOK, key);
        if (ctrl->HandleWindowEvent(hook) && !hook.IsNextEventAllowed())
            return true;
        for (wxWindow* window = alive.get(); window; window = window->GetParent())
        {
            const int command = window->GetAcceleratorTable()->GetCommand(key);
            if (command != -1)
            {
                wxCommandEvent menu(wxEVT_MENU, command);
                menu.SetEventObject(window);
                if (window->HandleWindowEvent(menu))
                    return true;
                wxCommandEvent button(wxEVT_BUTTON, command);
                button.SetEventObject(window);
                return window->HandleWindowEvent(button);
            }
            if (window->IsTopNavigationDomain(wxWindow::Navigation_Accel))
                break;
        }
        return false;
    }

    // Downloads. The web context is shared by all web views: each control handles only its own view's.
    struct DownloadLink
    {
        wxWeakRef<wxWebKitCtrl> ctrl;
        bool failed = false;
    };

    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, Glue* glue)
    {
        if (webkit_download_get_web_view(download) != AsView(glue->ctrl->m_webView))
            return;
        auto* link = new DownloadLink{glue->ctrl};
        g_object_set_data_full(G_OBJECT(download), "nadrix-download-link", link,
                               [](gpointer data) { delete static_cast<DownloadLink*>(data); });
        g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), link);
        g_signal_connect(download, "received-data", G_CALLBACK(OnReceivedData), link);
        g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), link);
        g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), link);
    }

    static gboolean OnDecideDestination(WebKitDownload* download, gchar*, DownloadLink* link)
    {
        // A download folder that is not safe to write into has been reported; the download goes nowhere.
        const wxString folder = GetDownloadFolder();
        if (folder.empty())
        {
            webkit_download_cancel(download);
            return TRUE;
        }
        const wxString path = wxFileName(folder, DownloadFileName).GetFullPath();
        if (wxWebKitCtrl* ctrl = link->ctrl.get())
        {
            wxWebKitDownloadStartStopEvent event(ctrl);
            event.SetStop(false);
            event.SetPath(path.IsAscii() ? path : wxString());
            ctrl->GetEventHandler()->ProcessEvent(event);
        }
        g_autofree char* uri = g_filename_to_uri(path.fn_str(), nullptr, nullptr);
        webkit_download_set_allow_overwrite(download, TRUE);
        if (uri)
            webkit_download_set_destination(download, uri);
        else
            webkit_download_cancel(download);
        return TRUE;
    }

    static void OnReceivedData(WebKitDownload*, guint64 length, DownloadLink* link)
    {
        wxWebKitCtrl* ctrl = link->ctrl.get();
        if (!ctrl)
            return;
        wxWebKitDownloadStateChangedEvent event(ctrl);
        event.SetLength(int(length));
        ctrl->GetEventHandler()->ProcessEvent(event);
    }

    static void OnDownloadFailed(WebKitDownload*, GError*, DownloadLink* link)
    {
        // A failed download is not handed on: WebKit still reports "finished" after this.
        link->failed = true;
    }

    static void OnDownloadFinished(WebKitDownload*, DownloadLink* link)
    {
        wxWebKitCtrl* ctrl = link->ctrl.get();
        if (!ctrl || link->failed)
            return;
        wxWebKitDownloadStartStopEvent event(ctrl);
        event.SetStop(true);
        ctrl->GetEventHandler()->ProcessEvent(event);
    }
};

wxWebKitCtrl::wxWebKitCtrl() = default;

wxWebKitCtrl::wxWebKitCtrl(wxWindow* parent, wxWindowID winid, const wxString& url, const wxPoint& pos,
                           const wxSize& size, long style, const wxValidator& validator, const wxString& name)
{
    Create(parent, winid, url, pos, size, style, validator, name);
}

wxWebKitCtrl::~wxWebKitCtrl()
{
    if (m_glue)
        m_glue->Detach(AsView(m_webView));
}

bool wxWebKitCtrl::Create(wxWindow* parent, wxWindowID winid, const wxString& url, const wxPoint& pos,
                          const wxSize& size, long style, const wxValidator& validator, const wxString& name)
{
    m_currentURL = url;
    if (!PreCreation(parent, pos, size) || !CreateBase(parent, winid, pos, size, style, validator, name))
        return false;

    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    m_widget = GTK_WIDGET(view);
    g_object_ref(m_widget); // the wx base drops this reference when it destroys the widget
    m_webView = view;

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_zoom_text_only(settings, TRUE);
    // Script-opened windows are reported like links that ask for a new window, never opened.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

    m_parent->DoAddChild(this);
    PostCreation(size);

    m_glue = std::make_unique<Glue>(this);
    Glue* glue = m_glue.get();

    // wx connected its own input handlers, which may keep an event from the view; ours always pass it on.
    for (const char* signal : InputSignals)
    {
        const guint id = g_signal_lookup(signal, GTK_TYPE_WIDGET);
        g_signal_handlers_disconnect_matched(m_widget,
                                             GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), id, 0,
                                             nullptr, nullptr, this);
    }
    g_signal_connect(view, "button-press-event", G_CALLBACK(Glue::OnButton), glue);
    g_signal_connect(view, "button-release-event", G_CALLBACK(Glue::OnButton), glue);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(Glue::OnMotion), glue);
    g_signal_connect(view, "key-press-event", G_CALLBACK(Glue::OnKey), glue);
    g_signal_connect(view, "key-release-event", G_CALLBACK(Glue::OnKey), glue);
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(Glue::OnKeyDone), glue);
    g_signal_connect_after(view, "key-release-event", G_CALLBACK(Glue::OnKeyDone), glue);

    g_signal_connect(view, "load-changed", G_CALLBACK(Glue::OnLoadChanged), glue);
    g_signal_connect(view, "load-failed", G_CALLBACK(Glue::OnLoadFailed), glue);
    g_signal_connect(view, "notify::title", G_CALLBACK(Glue::OnTitle), glue);
    g_signal_connect(view, "decide-policy", G_CALLBACK(Glue::OnDecidePolicy), glue);
    g_signal_connect(view, "create", G_CALLBACK(Glue::OnCreate), glue);

    glue->context = WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_view_get_context(view)));
    glue->downloadStartedId =
        g_signal_connect(glue->context, "download-started", G_CALLBACK(Glue::OnDownloadStarted), glue);

    LoadURL(m_currentURL);
    return true;
}

void wxWebKitCtrl::LoadURL(const wxString& url)
{
    if (!m_webView)
        return;
    // Passed on unchanged: callers escape what needs escaping.
    webkit_web_view_load_uri(AsView(m_webView), url.utf8_str());
    m_currentURL = url;
}

void wxWebKitCtrl::SetPageSource(const wxString& source, const wxString& baseUrl)
{
    if (!m_webView)
        return;
    const wxScopedCharBuffer base = baseUrl.utf8_str();
    webkit_web_view_load_html(AsView(m_webView), source.utf8_str(), baseUrl.empty() ? nullptr : base.data());
}

wxString wxWebKitCtrl::RunScript(const wxString& javascript)
{
    if (!m_webView || !m_glue)
        return "";
    auto run = std::make_shared<ScriptRun>();
    // The wait runs the event loop, which may destroy this control.
    wxWeakRef<wxWebKitCtrl> alive(this);
    EvaluateAndWait(AsView(m_webView), m_glue->cancellable,
                    wxString::Format(ScriptWrapper, QuoteScript(javascript)), run, true);
    if (!alive)
        return run->done ? run->result : wxString();
    if (run->done && run->evalRefused)
    {
        // The page forbids eval: the wrapper ran nothing, so the script runs once, as it is.
        run = std::make_shared<ScriptRun>();
        EvaluateAndWait(AsView(m_webView), m_glue->cancellable, javascript, run, false);
    }
    return run->done ? run->result : wxString();
}

bool wxWebKitCtrl::CanGoBack()
{
    return m_webView && webkit_web_view_can_go_back(AsView(m_webView));
}

bool wxWebKitCtrl::GoBack()
{
    if (!CanGoBack())
        return false;
    webkit_web_view_go_back(AsView(m_webView));
    return true;
}

bool wxWebKitCtrl::CanGoForward()
{
    return m_webView && webkit_web_view_can_go_forward(AsView(m_webView));
}

bool wxWebKitCtrl::GoForward()
{
    if (!CanGoForward())
        return false;
    webkit_web_view_go_forward(AsView(m_webView));
    return true;
}

void wxWebKitCtrl::Reload()
{
    if (m_webView)
        webkit_web_view_reload(AsView(m_webView));
}

void wxWebKitCtrl::StopLoading()
{
    if (m_webView)
        webkit_web_view_stop_loading(AsView(m_webView));
}

bool wxWebKitCtrl::CanMakeTextLarger()
{
    return m_webView &&
           webkit_web_view_get_zoom_level(AsView(m_webView)) * TextZoomStep <= TextZoomMax + 1e-9;
}

void wxWebKitCtrl::MakeTextLarger()
{
    if (CanMakeTextLarger())
        webkit_web_view_set_zoom_level(AsView(m_webView),
                                       webkit_web_view_get_zoom_level(AsView(m_webView)) * TextZoomStep);
}

bool wxWebKitCtrl::CanMakeTextSmaller()
{
    return m_webView &&
           webkit_web_view_get_zoom_level(AsView(m_webView)) / TextZoomStep >= TextZoomMin - 1e-9;
}

void wxWebKitCtrl::MakeTextSmaller()
{
    if (CanMakeTextSmaller())
        webkit_web_view_set_zoom_level(AsView(m_webView),
                                       webkit_web_view_get_zoom_level(AsView(m_webView)) / TextZoomStep);
}

bool wxWebKitCtrl::IsEditable()
{
    return m_webView && webkit_web_view_is_editable(AsView(m_webView));
}

void wxWebKitCtrl::SetEditable(bool editable)
{
    if (m_webView)
        webkit_web_view_set_editable(AsView(m_webView), editable);
}

bool wxWebKitCtrl::CanProvideDocumentSource()
{
    return m_webView && webkit_web_view_get_main_resource(AsView(m_webView)) != nullptr;
}

wxString wxWebKitCtrl::GetDocumentSource()
{
    if (!CanProvideDocumentSource())
        return "";
    return RunScript("document.documentElement ? document.documentElement.outerHTML : ''");
}

wxString wxWebKitCtrl::GetSelectedText()
{
    if (!m_webView)
        return "";
    return RunScript("window.getSelection() ? window.getSelection().toString() : ''");
}

int wxWebKitCtrl::GetScrollTop()
{
    if (!m_webView)
        return 0;
    // The scrolling element is the body only in quirks mode; elsewhere it is the document element.
    return wxAtoi(RunScript("(document.scrollingElement || document.body).scrollTop"));
}

void wxWebKitCtrl::SetScrollTop(int top)
{
    if (!m_webView)
        return;
    RunScript(wxString::Format("(document.scrollingElement || document.body).scrollTop = %d;", top));
}

void wxWebKitCtrl::Print(bool showPrompt)
{
    if (!m_webView)
        return;
    WebKitPrintOperation* operation = webkit_print_operation_new(AsView(m_webView));
    // The operation lives until WebKit reports the end of the printing.
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
    if (showPrompt)
    {
        GtkWidget* top = gtk_widget_get_toplevel(m_widget);
        const WebKitPrintOperationResponse answer =
            webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
        if (answer == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
            g_object_unref(operation);
    }
    else
        webkit_print_operation_print(operation);
}

void wxWebKitCtrl::OnSize(wxSizeEvent& event)
{
    // GTK places the view with the control; only a control sitting directly in its top-level window keeps
    // the size event to itself.
    if (GetParent() && GetParent() == wxGetTopLevelParent(this))
        return;
    event.Skip();
}

// The event table, kept as wx lays it out.
// clang-format off
wxBEGIN_EVENT_TABLE(wxWebKitCtrl, wxControl)
    EVT_SIZE(wxWebKitCtrl::OnSize)
wxEND_EVENT_TABLE()
