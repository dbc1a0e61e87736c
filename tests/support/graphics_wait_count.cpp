/*
 * Counts the waited graphics tasks that start on the application's thread and passes every call on
 * with its arguments unchanged.
 */
#include "tests/support/graphics_wait_count.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {

std::atomic<int> g_uiWaits{0};

} // namespace

// The linker's --wrap sends every call of compat::runGraphicsTaskWait here.
extern "C" void __real__ZN6compat19runGraphicsTaskWaitEPFvPvES0_(void (*fn)(void *), void *param);
extern "C" void __wrap__ZN6compat19runGraphicsTaskWaitEPFvPvES0_(void (*fn)(void *), void *param)
{
	// With no application object there is no thread to compare with, so the call is forwarded
	// uncounted.
	if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
		++g_uiWaits;
	__real__ZN6compat19runGraphicsTaskWaitEPFvPvES0_(fn, param);
}

namespace testenv {

int uiGraphicsWaits()
{
	return g_uiWaits.load();
}

} // namespace testenv
