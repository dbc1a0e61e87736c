// Shared fixture of the matting settings tests: the real matting filter type in
// headless libobs, the fake front-end, per-test settings stores, and helpers
// to find the panel's widgets and drive a slider the way a mouse does.
#pragma once

#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/linked_module.h"
#include "tests/support/obs_harness.h"
#include "tests/support/qt_input.h"
#include "tests/support/source_update_counter.h"
#include "workspace/matting_settings_registry.h"
#include "workspace/settings_panel.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mstest {

using testinput::handleCentre;
using testinput::settle;

inline double stored(obs_source_t *source, const char *key)
{
	r417::DataRef settings(obs_source_get_settings(source));
	return obs_data_get_double(settings.get(), key);
}

inline void store(obs_source_t *source, const char *key, double value)
{
	r417::DataRef d(obs_data_create());
	obs_data_set_double(d.get(), key, value);
	// On the graphics thread, where the host runs the filter's deferred update.
	testenv::runGraphicsTask([&] { obs_source_update(source, d.get()); });
}

inline QSlider *sliderOf(QDoubleSpinBox *spin)
{
	return spin ? spin->parentWidget()->findChild<QSlider *>() : nullptr;
}

inline void mouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
	QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
	QApplication::sendEvent(widget, &event);
}

// A press on the handle, moves along the groove, a release.
struct Drag {
	QSlider *slider;
	QPoint at;
	explicit Drag(QSlider *s) : slider(s), at(handleCentre(s))
	{
		mouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
	}
	void moveTo(int x)
	{
		at.setX(x);
		mouse(slider, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
	}
	void release() { mouse(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
};

// Open warning boxes as "title|text", closed on the way.
inline std::vector<std::string> takeWarnings()
{
	std::vector<std::string> out;
	const auto widgets = QApplication::topLevelWidgets();
	for (QWidget *widget : widgets) {
		auto *box = qobject_cast<QMessageBox *>(widget);
		if (!box || !box->isVisible())
			continue;
		out.push_back((box->windowTitle() + "|" + box->text()).toStdString());
		box->close();
	}
	settle();
	return out;
}

class Fixture : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(testenv::registerLinkedFilters()); }

	void SetUp() override
	{
		fakefe::reset();
		fakefe::mainWindow()->resize(1200, 800);
		fakefe::mainWindow()->show();
		stateDir = std::make_unique<QTemporaryDir>();
		QCoreApplication::setOrganizationName("r417-tests");
		QCoreApplication::setApplicationName("matting-settings");
		QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, stateDir->path());
		QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, stateDir->path());
		mattingSettingsResetState();
	}

	void TearDown() override
	{
		takeWarnings();
		deleteAllMattingSettings();
		mattingSettingsResetState();
		for (auto &source : sources)
			obs_source_remove(source.get());
		sources.clear();
		settle();
		fakefe::teardown();
	}

	obs_source_t *makeFilter(const char *name)
	{
		sources.emplace_back(obs_source_create(r417::kMattingFilterId, name, nullptr, nullptr));
		return sources.back().get();
	}

	obs_source_t *makeSource(const char *name)
	{
		sources.emplace_back(obs_source_create("color_source_v3", name, nullptr, nullptr));
		return sources.back().get();
	}

	// The open standalone dialog of a filter's name (its title bar shows it).
	SettingsPanel *dialogOf(obs_source_t *filter)
	{
		const auto dialogs = fakefe::mainWindow()->findChildren<QDialog *>("mattingSettings08");
		for (QDialog *dialog : dialogs) {
			auto *panel = static_cast<SettingsPanel *>(dialog);
			if (panel->belongsTo(filter) && !panel->isEmbedded())
				return panel;
		}
		return nullptr;
	}

	int dialogCount() { return int(fakefe::mainWindow()->findChildren<QDialog *>("mattingSettings08").size()); }

	SettingsPanel *openDialog(obs_source_t *filter, obs_source_t *camera = nullptr)
	{
		openMattingSettings(filter, camera);
		settle();
		return dialogOf(filter);
	}

	std::unique_ptr<QTemporaryDir> stateDir;
	std::vector<r417::SourceRef> sources;
};

} // namespace mstest
