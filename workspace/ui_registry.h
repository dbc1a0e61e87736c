// A process-wide list of UI objects that all go when the module unloads or
// the application quits: a recursive lock (an object's destructor, run under
// it by deleteAll, takes it again to leave the list), the objects in creation
// order, a flag that stays set once closing began, and the application's
// about-to-quit connection.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace r417 {

inline bool onUiThread()
{
	return qApp && QThread::currentThread() == qApp->thread();
}

template<typename T> class UiRegistry {
public:
	std::recursive_mutex lock;
	std::vector<T *> objects; // creation order, never null
	std::atomic<bool> shuttingDown{false};

	// UI thread, under the lock: connects the application's aboutToQuit to
	// closeAll, once.
	void connectQuit(void (*closeAll)())
	{
		if (!quitConnection && qApp)
			quitConnection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
							  [closeAll] { closeAll(); });
	}

	// Any thread. Sets shuttingDown for good and drops the quit connection;
	// then, when objects are open, runs deleteAll on the UI thread, waiting
	// for it when called from another thread.
	void closeAll(void (*deleteAll)())
	{
		{
			std::lock_guard<std::recursive_mutex> guard(lock);
			shuttingDown.store(true);
			QObject::disconnect(quitConnection);
			quitConnection = QMetaObject::Connection();
			if (objects.empty())
				return;
		}
		if (!qApp)
			return;
		if (onUiThread())
			deleteAll();
		else
			QMetaObject::invokeMethod(
				qApp, [deleteAll] { deleteAll(); }, Qt::BlockingQueuedConnection);
	}

	// UI thread: deletes every object, the newest first; each destructor
	// calls forget.
	void deleteAll()
	{
		std::lock_guard<std::recursive_mutex> guard(lock);
		while (!objects.empty())
			delete objects.back();
	}

	// Under the lock.
	void forget(T *object) { objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end()); }

private:
	QMetaObject::Connection quitConnection;
};

} // namespace r417
