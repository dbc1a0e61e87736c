// The depth panel: one camera's depth-of-field lens as a row of controls per
// key, quick presets, reset and lens files. It never writes a filter: it hands
// the lens and the chosen background to the routing and polls it every 100 ms.
// UI thread only.
#pragma once

#include "core/scene_background/scene_bg08_depth.h"
#include "core/scene_background/scene_bg08_walk.h"
#include "depth/depth08_routing.h"
#include "workspace/deferred_call.h"

#include <obs.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QFileDialog;
class QLabel;
class QTimer;
class QVBoxLayout;

// The translation of key when the module's locale has one (even an empty
// one), else the fallback.
QString depth08_text(const char *key, const char *fallback);

namespace Depth08 {

class Panel : public QWidget {
public:
	Panel(obs_source_t *camera, obs_source_t *matte, QWidget *parent);
	~Panel() override;

	// ---- Edit cycle --------------------------------------------------------
	// One control changed one lens key; sliderDown coalesces the commit.
	void changed(const char *key, const QJsonValue &value, bool sliderDown);
	void beginEdit();
	void commit(bool final);
	// A whole-lens change (quick preset, reset, lens file), committed at once.
	void commitNow();
	bool ensureTarget();
	// Cancels the interaction in progress; commits nothing that waits.
	void flush();
	void refreshStatus();

	// ---- Controls ----------------------------------------------------------
	void syncControls();
	void setControlsEnabled(bool enabled);
	void rangeHint(int index);
	void applyQuickPreset(int preset);
	void resetLens();

	// ---- Lens file ---------------------------------------------------------
	void chooseFile(bool save);
	void presetFile(bool save, const QString &path);

	const QJsonObject &currentLens() const { return lens; }

protected:
	void keyPressEvent(QKeyEvent *event) override;
	void hideEvent(QHideEvent *event) override;

private:
	QWidget *number(const char *key, const QString &label, double min, double max, double step,
			const QString &suffix, bool hero);
	QComboBox *combo(QVBoxLayout *layout, const char *key, const QString &label,
			 const QList<std::pair<QString, QJsonValue>> &items);
	QLabel *mutedLabel(const QString &text);
	void buildLayout();
	void showStatus(const QString &text);
	void onSaveTimer();

	obs_weak_source_t *camera = nullptr;
	obs_weak_source_t *matte = nullptr;
	QJsonObject lens;
	QLabel *status = nullptr;
	QLabel *sources = nullptr;
	QWidget *manualRow = nullptr;
	scene_bg08_depth_selection selection;
	scene_bg08_walk_feed sceneWalk; // the status poll's scene walks
	bool selectionKnown = false;
	Routing::Handle routing;
	uint64_t pendingSerial = 0;
	bool loading = false;
	QTimer *saveTimer = nullptr;
	std::vector<std::function<void()>> syncers;
	DeferredCall commitCall;
	// The open lens file dialog, a child of the window.
	QPointer<QFileDialog> fileDialog;
	QJsonObject editStartLens;
	bool editing = false;
	bool targetChecked = false; // a step of this edit read the scene as it is
	bool syncing = false;
	bool savePending = false;
	QComboBox *focalRange = nullptr;
};

} // namespace Depth08

// The panel of a camera and its matting filter (either may be null).
QWidget *createDepthPanel(obs_source_t *camera, obs_source_t *matte, QWidget *parent);
// Cancels what a depth panel is doing (typed text, a drag); commits nothing.
// Any other widget or null: nothing.
void flushDepthPanel(QWidget *widget);
