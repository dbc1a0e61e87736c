/*
 * Opens, reuses and tears down the one registered editor window for callers on different threads,
 * and builds embedded editors for a parent widget. A request travels as shared weak references:
 * openGradeEditor takes them on the calling thread, and showGradeEditorWindow turns them into
 * strong ones on the application thread. The Registry is the shared state; its mutex guards relay,
 * filter and owner, while the window is handled on the application thread. Once
 * closeAllGradeEditors has set the shutdown flag, new editors are refused until resetState clears
 * it.
 */
#include "grade/grade_editor_services.h"

#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_worker.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"

#include <obs-frontend-api.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Keeps a weak reference valid while the registry or a queued call uses it.
using WeakOwner = std::shared_ptr<obs_weak_source_t>;

// The deleter gives back the one reference taken here when the last copy goes, so a queued lambda
// only has to hold a copy. A null source yields an empty owner.
WeakOwner shareWeak(obs_source_t *source)
{
	obs_weak_source_t *weak = source ? obs_source_get_weak_source(source) : nullptr;
	if (!weak)
		return {};
	return WeakOwner(weak, [](obs_weak_source_t *w) { obs_weak_source_release(w); });
}

struct Registry {
	std::mutex mutex;
	std::atomic<bool> shuttingDown{false};
	// Receiver of the queued calls. It lives on the application thread, and deleting it discards
	// the calls still waiting for it.
	QObject *relay = nullptr;
	// Borrowed: owner keeps it valid, so the two are set and cleared together under the mutex.
	obs_weak_source_t *filter = nullptr;
	WeakOwner owner;
	// Turns null by itself when the window is deleted elsewhere, for example by its own close.
	QPointer<GradeEditor> window;
	QMetaObject::Connection aboutToQuit;
};

Registry &registry()
{
	static Registry r;
	return r;
}

bool onAppThread()
{
	return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool alive(obs_source_t *source)
{
	return source && !obs_source_removed(source);
}

bool editsFilter(GradeEditor *editor, obs_weak_source_t *filter, obs_source_t *source)
{
	obs_weak_source_t *own = editor ? editor->weakFilter() : nullptr;
	if (!own)
		return false;
	return own == filter || (source && obs_weak_source_references_source(own, source));
}

void showGradeEditorWindow(const WeakOwner &filterOwner, const WeakOwner &cameraOwner)
{
	Registry &r = registry();
	// The call may have waited in the queue, so the source and the shutdown flag are tested again
	// here; a filter destroyed meanwhile gives null.
	r417::SourceRef filter(filterOwner ? obs_weak_source_get_source(filterOwner.get()) : nullptr);
	r417::SourceRef camera(cameraOwner ? obs_weak_source_get_source(cameraOwner.get()) : nullptr);
	if (!alive(filter.get()) || r.shuttingDown.load())
		return;
	GradeEditor *window = r.window.data();
	if (window && !window->closing && !window->closed && editsFilter(window, filterOwner.get(), filter.get())) {
		// With no live camera given, the reused window keeps the camera it has.
		if (alive(camera.get()))
			window->swapCamera(camera.get());
		window->show();
		window->raise();
		window->activateWindow();
		return;
	}
	if (window) {
		// Ended by retire, not by the close's own deletion: a dialog of it may
		// be running a nested loop.
		window->setAttribute(Qt::WA_DeleteOnClose, false);
		window->close();
		window->retire();
	}
	window = new GradeEditor(filter.get(), alive(camera.get()) ? camera.get() : nullptr, nullptr);
	r.window = window;
	WeakOwner previous;
	{
		std::lock_guard<std::mutex> guard(r.mutex);
		r.filter = filterOwner.get();
		// The old reference is moved out under the lock and released after it, so no OBS release
		// runs while the mutex is held.
		previous = std::exchange(r.owner, filterOwner);
	}
	previous.reset();
	window->show();
	window->raise();
	window->activateWindow();
	// The connection tests true while it exists, so a second window does not connect the handler
	// twice.
	if (!r.aboutToQuit)
		r.aboutToQuit = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
						 QCoreApplication::instance(), [] { closeAllGradeEditors(); });
}

void destroyGradeEditorWindow()
{
	Registry &r = registry();
	if (GradeEditor *window = r.window.data()) {
		// A field that commits its text on losing focus does so now, before dirty is tested for
		// the save.
		if (QWidget *focused = window->focusWidget())
			focused->clearFocus();
		window->stopInteraction();
		if (window->dirty && !window->closed) {
			window->dirty = false;
			obs_frontend_save();
		}
		window->closed = true;
		// Must run without the mutex, because the destructor reaches forgetWindow, which locks it.
		delete window;
	}
	QObject *relay = nullptr;
	WeakOwner owner;
	{
		std::lock_guard<std::mutex> guard(r.mutex);
		relay = std::exchange(r.relay, nullptr);
		owner = std::exchange(r.owner, WeakOwner());
		r.filter = nullptr;
	}
	owner.reset();
	delete relay;
	QObject::disconnect(r.aboutToQuit);
	r.aboutToQuit = QMetaObject::Connection();
}

} // namespace

namespace gradeEditors {

bool shuttingDown()
{
	return registry().shuttingDown.load();
}

void forgetWindow(GradeEditor *editor)
{
	Registry &r = registry();
	if (!editor || r.window.data() != editor)
		return;
	// Declared outside the locked block so that the last reference is dropped after unlocking.
	WeakOwner owner;
	{
		std::lock_guard<std::mutex> guard(r.mutex);
		if (!r.filter || r.filter != editor->weakFilter())
			return;
		r.filter = nullptr;
		owner = std::exchange(r.owner, WeakOwner());
	}
}

GradeEditor *window()
{
	return registry().window.data();
}

void resetState()
{
	registry().shuttingDown.store(false);
}

} // namespace gradeEditors

bool openGradeEditor(obs_source_t *filter, obs_source_t *camera)
{
	Registry &r = registry();
	if (!alive(filter) || !QCoreApplication::instance() || r.shuttingDown.load())
		return false;
	WeakOwner filterOwner = shareWeak(filter);
	WeakOwner cameraOwner = shareWeak(camera);
	if (!filterOwner)
		return false;
	std::unique_lock<std::mutex> lock(r.mutex);
	// The flag is set under this same mutex, so once it is set no new relay can be created behind
	// the shutdown's back.
	if (r.shuttingDown.load())
		return false;
	if (!r.relay) {
		r.relay = new QObject;
		// The first caller may be on another thread; without the move the queued call would go to
		// that thread's event loop.
		r.relay->moveToThread(QCoreApplication::instance()->thread());
	}
	if (onAppThread()) {
		// showGradeEditorWindow locks the same mutex, which is not recursive.
		lock.unlock();
		showGradeEditorWindow(filterOwner, cameraOwner);
		return true;
	}
	QMetaObject::invokeMethod(
		r.relay, [filterOwner, cameraOwner] { showGradeEditorWindow(filterOwner, cameraOwner); },
		Qt::QueuedConnection);
	// True means only that the request was queued; the window may still be refused when the call
	// runs.
	return true;
}

bool openGradeEditorForFilter(obs_source_t *filter)
{
	return openGradeEditor(filter, nullptr);
}

void closeGradeEditorForSource(obs_source_t *source)
{
	if (!source || !QCoreApplication::instance())
		return;
	Registry &r = registry();
	std::unique_lock<std::mutex> lock(r.mutex);
	if (r.shuttingDown.load() || !r.relay || !r.filter || !obs_weak_source_references_source(r.filter, source))
		return;
	// The copy held by the queued call stops the address in filter from being freed and reused, so
	// the pointer comparison in removeFrom stays meaningful.
	WeakOwner owner = r.owner;
	obs_weak_source_t *filter = r.filter;
	auto removeFrom = [filter] {
		GradeEditor *window = registry().window.data();
		if (window && window->weakFilter() == filter)
			window->onSourceRemoved();
	};
	if (onAppThread()) {
		lock.unlock();
		removeFrom();
		return;
	}
	QMetaObject::invokeMethod(
		r.relay, [owner, removeFrom] { removeFrom(); }, Qt::QueuedConnection);
}

void closeAllGradeEditors()
{
	Registry &r = registry();
	{
		std::lock_guard<std::mutex> guard(r.mutex);
		r.shuttingDown.exchange(true);
	}
	scene_bg08_worker_stop();
	QCoreApplication *app = QCoreApplication::instance();
	if (!app)
		return;
	// A blocking queued call to the thread it is made from would deadlock, so the application
	// thread calls directly.
	if (onAppThread())
		destroyGradeEditorWindow();
	else
		QMetaObject::invokeMethod(
			app, [] { destroyGradeEditorWindow(); }, Qt::BlockingQueuedConnection);
}

WorkspaceLayout08::Content createEmbeddedGradeEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
{
	if (!alive(filter) || !parent || !QCoreApplication::instance() || !onAppThread() ||
	    registry().shuttingDown.load())
		return {};
	// Embedded editors are not entered in the registry, so the open and close calls above do not
	// find them.
	auto *editor = new GradeEditor(filter, camera, parent);
	return editor->workspaceContent();
}
