// A solid camera source with the real matting filter on it, the host widget
// region editors are made in, and a private settings store for their view
// memory; plus a wait on a condition that keeps the UI thread's events going.
#pragma once

#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "editors/region_editor_registry.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace regionrig {

inline r417::SourceRef makeCamera(const char *name, uint32_t width, uint32_t height, uint32_t abgr = 0xFF3060C0)
{
	testenv::registerSolidSource();
	r417::DataRef settings(obs_data_create());
	obs_data_set_int(settings.get(), "color", abgr);
	obs_data_set_int(settings.get(), "width", width);
	obs_data_set_int(settings.get(), "height", height);
	return r417::SourceRef(obs_source_create("r417_test_solid", name, settings.get(), nullptr));
}

// Runs the UI thread's events until done() holds; false after timeoutMs.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
	QElapsedTimer clock;
	clock.start();
	while (!done()) {
		if (clock.elapsed() > timeoutMs)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
	}
	return true;
}

struct Rig {
	explicit Rig(const char *filterName = "rig matting", uint32_t width = 64, uint32_t height = 36)
	{
		EXPECT_TRUE(testenv::registerLinkedFilters());
		QCoreApplication::setOrganizationName(QStringLiteral("r417-tests"));
		QCoreApplication::setApplicationName(QStringLiteral("region-editor-tests"));
		QStandardPaths::setTestModeEnabled(true);
		QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
		QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
		QSettings().clear();
		fakefe::reset();
		regionEditors::resetState();
		camera = makeCamera("rig camera", width, height);
		filter.reset(obs_source_create_private(r417::kMattingFilterId, filterName, nullptr));
		obs_source_filter_add(camera.get(), filter.get());
		host = std::make_unique<QWidget>();
		host->resize(900, 700);
	}
	~Rig()
	{
		host.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		regionEditors::deleteAll();
		regionEditors::resetState();
		if (filter && camera)
			obs_source_filter_remove(camera.get(), filter.get());
		filter.reset();
		camera.reset();
		fakefe::teardown();
	}
	Rig(const Rig &) = delete;
	Rig &operator=(const Rig &) = delete;

	// Settings of the filter (user values and defaults), a new reference.
	r417::DataRef settings() const { return r417::DataRef(obs_source_get_settings(filter.get())); }

	QTemporaryDir settingsDir; // the view memory and the remembered folders
	r417::SourceRef camera;
	r417::SourceRef filter;
	std::unique_ptr<QWidget> host;
};

} // namespace regionrig
