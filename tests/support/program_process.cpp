/*
 * Runs a program as a child through QProcess, gathers what it writes and finds its windows over a
 * separate X connection. start() resets the state of a run, and the waits then turn the event
 * loop, which is also where QProcess learns of new output and of the child's end. Failures come
 * back as GoogleTest results whose text said() puts together. m_endSeen is what the methods share
 * about an end: start() clears it, whichever method judges the end sets it, and checkEnd() reports
 * an end still unseen at the next start or at destruction.
 */
#include "support/program_process.h"

#include "support/fake_http_server.h"
#include "support/thread_stacks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zephlow::test {

namespace {

// Set by with-desktop: the mark it put on its display's root window.
constexpr const char *kMarkVariable = "ZEPHLOW_DESKTOP_MARK";
constexpr const char *kMarkProperty = "_ZEPHLOW_WITH_DESKTOP";
// The end of standard error a failure shows.
constexpr qsizetype kSaidBytes = 8000;

// "1.5 s".
std::string seconds(qint64 ms)
{
    // The division is done in double to keep the tenth: 1500 gives "1.5 s", where whole numbers
    // would give 1.
    return QString::number(double(ms) / 1000.0, 'f', 1).toStdString() + " s";
}

// Windows come and go while they are looked at: an error about one that is
// gone is an answer, not a reason to end the test program as Xlib's own
// handler would.
int ignoreError(::Display *, XErrorEvent *)
{
    // Xlib ignores this value. The caller learns of the failure from what the failed call itself
    // returns, so each result must be checked.
    return 0;
}

// The handler belongs to the whole process, not to one display, so it is replaced only for a scope
// and the former one put back. The requests made under it here wait for the server's reply, so
// their errors arrive before the scope ends.
class QuietErrors {
public:
    QuietErrors()
        : m_saved(XSetErrorHandler(&ignoreError))
    {
    }
    ~QuietErrors() { XSetErrorHandler(m_saved); }
    QuietErrors(const QuietErrors &) = delete;
    QuietErrors &operator=(const QuietErrors &) = delete;

private:
    XErrorHandler m_saved;
};

// A window's property of that type, whole, or none.
std::optional<QByteArray> property(::Display *display, Window window, const char *name, Atom type)
{
    // The length asked for counts 32-bit units, so 4096 of them are 16384 bytes. A property of
    // another type still returns Success, with nothing read and its real type in actual, hence the
    // check of both. An empty property gives an empty value, not none.
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<QByteArray> value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual,
            &format, &count, &after, &data)
            == Success
        && data && actual == type && format == 8)
        value = QByteArray(reinterpret_cast<const char *>(data), qsizetype(count));
    // Xlib may allocate data even when the type did not match, so it is freed whether or not a
    // value was taken.
    if (data)
        XFree(data);
    return value;
}

std::optional<unsigned long> cardinal(::Display *display, Window window, const char *name)
{
    // Xlib hands items of format 32 over as an array of unsigned long, 8 bytes each on 64-bit
    // Linux, so the value must be read as that type and not as a 32-bit integer. A property of
    // another type leaves count at 0 and gives none.
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, XA_CARDINAL, &actual,
            &format, &count, &after, &data)
            == Success
        && data && format == 32 && count == 1)
        value = *reinterpret_cast<const unsigned long *>(data);
    if (data)
        XFree(data);
    return value;
}

QString title(::Display *display, Window window)
{
    // The UTF-8 name wins when both are set. WM_NAME is read only as STRING, which is Latin-1;
    // with any other type the title comes back empty.
    if (const auto name = property(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False)))
        return QString::fromUtf8(*name);
    if (const auto name = property(display, window, "WM_NAME", XA_STRING))
        return QString::fromLatin1(*name);
    return {};
}

// The mark on the display's root window against the one with-desktop gave.
::testing::AssertionResult markMatches(::Display *display, const QByteArray &mark)
{
    const QuietErrors quiet;
    const std::optional<QByteArray> found = property(display, DefaultRootWindow(display), kMarkProperty, XA_STRING);
    if (found == mark)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the display " << qgetenv("DISPLAY").toStdString()
                                         << " answers, but it is not the one with-desktop started: its mark reads "
                                         << (found ? '"' + found->toStdString() + '"' : std::string("nothing"))
                                         << ", not \"" << mark.toStdString() << '"';
}

// Turns the event loop once, waiting for an event when none is pending:
// polling never spins a processor the program needs. The timer bounds the
// wait between two looks.
class Turns {
public:
    // Without the tick, a wait with no other event coming would block in processEvents() and its
    // caller would never get to look at its clock. With it, a look comes about every 10 ms or
    // sooner.
    Turns() { m_tick.start(10); }
    void next() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

private:
    QTimer m_tick;
};

} // namespace

// Defined here so that Xlib's headers, with their many macros, stay out of the class's header. The
// unique_ptr that owns it needs the complete type to delete it, so ProgramProcess's destructor has
// to be defined below this point.
struct ProgramProcess::XConnection {
    ::Display *display = nullptr;
    ~XConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

void closeServices(QProcessEnvironment &environment)
{
    // One origin serves for all six variables, and insert() replaces values inherited from the
    // environment.
    const QString closed = FakeHttpServer::unusedOrigin().toString();
    for (const char *service : {"ZEPHLOW_STRIPE_API", "ZEPHLOW_STRIPE_DASHBOARD", "ZEPHLOW_RATES_PRIMARY",
             "ZEPHLOW_RATES_MIRROR", "ZEPHLOW_GRAVATAR", "ZEPHLOW_AVATARS"})
        environment.insert(QString::fromLatin1(service), closed);
}

::testing::AssertionResult onWithDesktopsDisplay()
{
    // Both the mark and the display are taken from this process's environment, not from the
    // program's. The connection is opened anew on each call, so the answer tells of the server as
    // it is now.
    const QByteArray mark = qgetenv(kMarkVariable);
    if (mark.isEmpty())
        return ::testing::AssertionFailure() << "not inside with-desktop: no display of its own to compare";
    ::Display *display = XOpenDisplay(nullptr);
    if (!display)
        return ::testing::AssertionFailure() << "the display " << qgetenv("DISPLAY").toStdString()
                                             << " does not answer";
    const ::testing::AssertionResult result = markMatches(display, mark);
    XCloseDisplay(display);
    return result;
}

ProgramProcess::ProgramProcess(QString path)
    : m_path(std::move(path))
{
}

ProgramProcess::~ProgramProcess()
{
    // Has to come before the members go: destroying a QProcess that still runs kills the child,
    // and its way out could no longer be judged.
    checkEnd();
}

void ProgramProcess::checkEnd()
{
    // terminate() marks the end as seen and judges the exit status itself, so nothing is left to
    // check after it.
    if (m_process.state() != QProcess::NotRunning) {
        if (const ::testing::AssertionResult ended = terminate(); !ended)
            ADD_FAILURE() << "the program, ended at the test's end: " << ended.message();
        return;
    }
    if (m_endSeen)
        return;
    // Set before the report, so that one bad end fails the test once even when start() and later
    // the destructor both come here.
    m_endSeen = true;
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        ADD_FAILURE() << "the program ended by itself, and the test never looked at how: " << said();
}

::testing::AssertionResult ProgramProcess::start(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // A display that is not with-desktop's, though named as it, would show
    // the program to no test, or to another run's.
    m_display = environment.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    if (onOurDisplay()) {
        if (::testing::AssertionResult ours = onWithDesktopsDisplay(); !ours)
            return ::testing::AssertionFailure() << "nothing started: " << ours.message();
    }
    // The earlier run is judged before its output is cleared, since the failure message quotes it.
    // The X connection is dropped too, as the new run may be on another display.
    checkEnd();
    m_x.reset();
    m_err.clear();
    m_out.clear();
    m_process.setProcessEnvironment(environment);
    m_process.start(m_path, arguments);
    if (!m_process.waitForStarted(30000))
        return ::testing::AssertionFailure() << "could not start " << m_path.toStdString() << ": "
                                             << m_process.errorString().toStdString();
    // Cleared only after a successful start: a start that failed is told by the result above and
    // must not be reported again by the destructor.
    m_endSeen = false;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramProcess::waitFor(
    const std::function<bool()> &done, std::chrono::milliseconds timeout, const std::string &what)
{
    QElapsedTimer clock;
    clock.start();
    Turns turns;
    for (;;) {
        // Whatever the program still wrote is read first: it may be what
        // done() looks for.
        collect();
        // Looked at before the program's end and the time-out, so a program that did what was
        // awaited and then exited still passes, and done() is asked at least once even with a
        // time-out of 0.
        if (done())
            return ::testing::AssertionSuccess();
        if (!running()) {
            m_endSeen = true;
            return ::testing::AssertionFailure() << "the program ended before " << what << "; " << said();
        }
        if (clock.elapsed() > timeout.count())
            return ::testing::AssertionFailure()
                << "not within " << seconds(timeout.count()) << ": " << what << "; " << said();
        turns.next();
    }
}

::testing::AssertionResult ProgramProcess::keepsRunning(std::chrono::milliseconds time)
{
    QElapsedTimer clock;
    clock.start();
    Turns turns;
    while (clock.elapsed() < time.count()) {
        collect();
        if (!running()) {
            // The result returned here already reports this end; marking it keeps checkEnd() from
            // failing the test a second time.
            m_endSeen = true;
            return ::testing::AssertionFailure()
                << "the program ended " << seconds(clock.elapsed()) << " into the " << seconds(time.count())
                << " it was to keep running; " << said();
        }
        turns.next();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramProcess::waitForEnd(std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    Turns turns;
    while (running() && clock.elapsed() <= timeout.count()) {
        collect();
        turns.next();
    }
    // Takes in what arrived during the last turn, after the loop's own collect(). On success
    // m_endSeen stays as it was: only the end was awaited, and the status is still to be judged by
    // exited(), exitCode() or checkEnd().
    collect();
    if (!running())
        return ::testing::AssertionSuccess();
    // Both are taken before the kill: the stacks need a living process, and the message should say
    // that it still runs rather than that it died of the signal sent below.
    const QString stacks = threadStacks(m_process.processId());
    const std::string message = said();
    m_process.kill();
    m_process.waitForFinished();
    m_endSeen = true;
    return ::testing::AssertionFailure() << "still running " << seconds(timeout.count())
                                         << " on; its threads were at:\n"
                                         << stacks.toStdString() << '\n'
                                         << message;
}

::testing::AssertionResult ProgramProcess::terminate(std::chrono::milliseconds timeout)
{
    const bool wasRunning = running();
    m_endSeen = true;
    if (!wasRunning)
        return ::testing::AssertionFailure() << "the program had already ended; " << said();
    m_process.terminate();
    if (::testing::AssertionResult ended = waitForEnd(timeout); !ended)
        return ::testing::AssertionFailure() << "after SIGTERM: " << ended.message();
    // A program that leaves SIGTERM to its default action dies by the signal, which counts as a
    // crash exit here. To pass, it must catch the signal and leave with status 0.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        return ::testing::AssertionFailure() << "after SIGTERM: " << said();
    return ::testing::AssertionSuccess();
}

void ProgramProcess::kill()
{
    // Returns without marking the end, so a crash that came before this call is still reported by
    // checkEnd().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
    collect();
    // Only the signal sent here is the test's own: a crash just before it
    // is still checked.
    if (m_process.exitStatus() == QProcess::CrashExit && m_process.exitCode() == SIGKILL)
        m_endSeen = true;
}

::testing::AssertionResult ProgramProcess::exited(int status)
{
    // Does not wait, so waitForEnd() belongs before it. A call that comes too early fails but
    // leaves the end to be checked later.
    if (running())
        return ::testing::AssertionFailure() << "the program has not ended; " << said();
    m_endSeen = true;
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != status)
        return ::testing::AssertionFailure() << "not ended with status " << status << ": " << said();
    return ::testing::AssertionSuccess();
}

std::optional<int> ProgramProcess::exitCode()
{
    if (running())
        return std::nullopt;
    // Marked even when a signal ended the program: the caller then gets none and checkEnd() stays
    // silent, so the test must treat none as an answer of its own.
    m_endSeen = true;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process.exitCode();
}

bool ProgramProcess::onOurDisplay() const
{
    // The names are compared as text: with ":5" in one environment and ":5.0" in the other they
    // count as different displays, and the mark is not checked.
    return !m_display.isEmpty() && m_display == qgetenv("DISPLAY") && !qEnvironmentVariableIsEmpty(kMarkVariable);
}

bool ProgramProcess::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

qint64 ProgramProcess::pid() const
{
    return m_process.processId();
}

QList<ProgramWindow> ProgramProcess::windows() const
{
    QList<ProgramWindow> found;
    const qint64 id = pid();
    if (id <= 0)
        return found;
    // Kept even when the display could not be opened, so the attempt is not repeated until start()
    // resets it. A program started without DISPLAY gets no connection, and so no windows, rather
    // than those on this process's own display.
    if (!m_x) {
        m_x = std::make_unique<XConnection>();
        m_x->display = m_display.isEmpty() ? nullptr : XOpenDisplay(m_display.constData());
    }
    ::Display *display = m_x->display;
    if (!display)
        return found;
    const QuietErrors quiet;
    const Window root = DefaultRootWindow(display);
    // Searched breadth first from the root, so windows nearer the root come first in the result.
    QList<Window> pending{root};
    while (!pending.isEmpty()) {
        Window parent = 0;
        Window top = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        // Fails when the window went away after it was queued; its branch is then skipped and the
        // rest still searched.
        if (!XQueryTree(display, pending.takeFirst(), &top, &parent, &children, &count))
            continue;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // A window is viewable only when all its ancestors are mapped, so nothing visible is
            // lost by leaving out the branch below one that is not.
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            // Queued before the owner is checked: a window manager's frame carries another process
            // id or none, yet holds the program's window.
            pending << children[i];
            if (cardinal(display, children[i], "_NET_WM_PID") != static_cast<unsigned long>(id))
                continue;
            int x = 0;
            int y = 0;
            Window child = 0;
            // The attributes give a position relative to the parent, so the window's own origin is
            // translated to the root's. Without borders, a window at (5, 20) in a frame at (100,
            // 50) comes out at (105, 70).
            if (XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child))
                found << ProgramWindow{children[i], title(display, children[i]),
                    QRect(x, y, attributes.width, attributes.height)};
        }
        if (children)
            XFree(children);
    }
    return found;
}

std::optional<ProgramWindow> ProgramProcess::window(const QString &title) const
{
    for (const ProgramWindow &shown : windows()) {
        if (shown.title == title)
            return shown;
    }
    return std::nullopt;
}

bool ProgramProcess::grab(quint64 window, const QString &path) const
{
    std::optional<ProgramWindow> shown;
    // Listing the windows again gives the frame as it is now and opens the X connection if need
    // be. A match therefore means that m_x and its display are set for the lines below.
    for (const ProgramWindow &candidate : windows()) {
        if (candidate.id == window)
            shown = candidate;
    }
    if (!shown)
        return false;
    ::Display *display = m_x->display;
    const QuietErrors quiet;
    // Read from the root window: the part on the screen, whatever the
    // window's own visual.
    const QRect screen(0, 0, DisplayWidth(display, DefaultScreen(display)),
        DisplayHeight(display, DefaultScreen(display)));
    // XGetImage refuses an area that reaches beyond the screen, so only the visible part is asked
    // for: on a screen 1280 wide, a window 200 wide at x 1200 gives a picture 80 wide.
    const QRect part = shown->frame & screen;
    if (part.isEmpty())
        return false;
    XImage *image = XGetImage(display, DefaultRootWindow(display), part.x(), part.y(), unsigned(part.width()),
        unsigned(part.height()), AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool saved = false;
    // The QImage only wraps the XImage's pixels without copying them, so it must be saved before
    // XDestroyImage frees them. Other pixel sizes do not fit Format_RGB32 and give false.
    if (image->bits_per_pixel == 32) {
        const QImage picture(reinterpret_cast<const uchar *>(image->data), image->width, image->height,
            image->bytes_per_line, QImage::Format_RGB32);
        saved = picture.save(path);
    }
    XDestroyImage(image);
    return saved;
}

QByteArray ProgramProcess::err()
{
    collect();
    return m_err;
}

QByteArray ProgramProcess::out()
{
    collect();
    return m_out;
}

void ProgramProcess::collect()
{
    // QProcess hands bytes out once, so they are added up here. A test that reads the streams
    // through process() takes them away from err(), out() and said().
    m_err += m_process.readAllStandardError();
    m_out += m_process.readAllStandardOutput();
}

std::string ProgramProcess::ending()
{
    if (running())
        return "it still runs";
    // Asked before the exit status, which means nothing for a program that never ran.
    if (m_process.error() == QProcess::FailedToStart)
        return "it did not start: " + m_process.errorString().toStdString();
    // On Unix, QProcess gives the signal's number as the exit code after a crash exit, so a killed
    // program reads "signal 9".
    if (m_process.exitStatus() == QProcess::CrashExit)
        return "it ended by signal " + std::to_string(m_process.exitCode());
    return "it exited with status " + std::to_string(m_process.exitCode());
}

std::string ProgramProcess::said()
{
    collect();
    std::string text = ending();
    if (onOurDisplay()) {
        const ::testing::AssertionResult ours = onWithDesktopsDisplay();
        text += ours ? std::string("; the display still answers as with-desktop's") : "; " + std::string(ours.message());
    }
    // Of 10000 bytes the last 8000 are shown and marked as the end; 8000 or fewer are shown whole.
    // The cut counts bytes, so it may fall inside a UTF-8 character.
    const QByteArray tail = m_err.right(kSaidBytes);
    text += "; it said";
    text += tail.size() < m_err.size() ? " (the end):\n" : ":\n";
    text += tail.isEmpty() ? std::string("(nothing)") : tail.toStdString();
    return text;
}

} // namespace zephlow::test
