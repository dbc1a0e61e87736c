// The matting settings panel of one matting filter, in two forms: the
// standalone dialog "抠像设置" (a parent of null) and the hidden owner of the
// workspace's Matting pages (a parent given). Every edit reaches the filter
// through patch() on the UI thread; the rows follow outside changes through
// syncRows().
#pragma once

#include "editors/region_editor_services.h"
#include "workspace/workspace_layout.h"

#include <obs.h>

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class DeferredCall;
class QListWidget;
class QScrollArea;
class QSplitter;
class QTimer;
class QVBoxLayout;
class ScrollSections08;

namespace UiTheme14 {
class Switch14;
}

class SettingsPanel : public QDialog {
public:
	// UI thread; filter non-null and not removed (the registry checks).
	SettingsPanel(obs_source_t *filter, obs_source_t *camera, QWidget *parent);
	~SettingsPanel() override;

	// ---- Registry -------------------------------------------------------------
	bool belongsTo(obs_source_t *source) const;
	bool isEmbedded() const { return embedded; }
	// Binds the panel to another camera (null: nothing); ends any interaction.
	void rebindCamera(obs_source_t *camera);
	// Opened at a section: scrolls there at once; the stored offset is not restored.
	void showSection(int section);
	void togglePlateCapture();
	const WorkspaceLayout08::Content &workspaceContent() const { return content; }

	// ---- Apply path -----------------------------------------------------------
	// fill writes the changed keys into an empty settings object; the filter is
	// updated only when one of them differs from its current settings.
	void patch(const std::function<void(obs_data_t *)> &fill);
	// Runs fn with the live filter; when it is gone the dialog closes itself.
	void withFilter(const std::function<void(obs_source_t *)> &fn);
	void syncRows();
	void flushSave();
	void dropPendingEdits();
	// Abandons drags, typed text and pending slider edits.
	void cancelInteraction();

	// ---- Matting-parameter file -----------------------------------------------
	void exportMattingFile(const QString &path);
	void importMattingFile(const QString &path);
	void confirmResetDefaults();

protected:
	void closeEvent(QCloseEvent *event) override;

private:
	void buildDialog(obs_source_t *filterSource);
	void buildWorkspace(obs_source_t *filterSource, obs_source_t *cameraSource);
	void buildDetails();
	void buildAdvanced();
	void restoreScroll(bool firstLayoutRun);
	void toggleExpandedPreview();
	void syncMattingSwitch(UiTheme14::Switch14 *toggle, obs_data_t *settings, bool withTooltip);
	void mattingSwitchToggled(UiTheme14::Switch14 *toggle, bool on, bool withTooltip);
	void openFileDialog(bool save);
	bool filterAlive() const;

	QVBoxLayout *addSection(const QString &title, const QString &description);
	QVBoxLayout *addGroup(QVBoxLayout *page);
	void addRow(QVBoxLayout *layout, const QString &label, QWidget *control, const QString &tooltip);
	void numeric(QVBoxLayout *layout, const char *key, const QString &label, double min, double max, double step,
		     const QString &tooltip);
	void toggle(QVBoxLayout *layout, const char *key, const QString &label, const QString &tooltip);
	void combo(QVBoxLayout *layout, const char *key, const QString &label, const QList<QString> &items,
		   const QString &tooltip);

	obs_weak_source_t *filter = nullptr;
	obs_weak_source_t *camera = nullptr;
	bool embedded = false;
	QWidget *host = nullptr;
	WorkspaceLayout08::Content content;
	RegionEditorHandle regionEditor;
	QTimer *syncTimer = nullptr;
	QTimer *saveTimer = nullptr;
	bool savePending = false;
	bool sectionRequested = false;
	bool flushing = false;
	bool dragging = false;
	std::vector<DeferredCall *> deferredCalls;
	QSplitter *splitter = nullptr;
	QScrollArea *scrollArea = nullptr;
	QWidget *page = nullptr;
	QVBoxLayout *pageLayout = nullptr;
	ScrollSections08 *navigator = nullptr;
	QPointer<QWidget> editor;
	QPointer<QWidget> depthPanel;
	QString settingsGroup;
	QListWidget *sectionList = nullptr;
	std::vector<std::function<void(obs_data_t *)>> rowSyncers;
	// Workspace form: the widgets handed to the layout, deleted by the panel.
	std::vector<QPointer<QWidget>> lentWidgets;
	// Workspace form: the file dialogs, children of the host's window and closed
	// when the panel ends (the workspace deletes it at once, maybe inside a
	// nested loop of a dialog's warning).
	std::vector<QPointer<QDialog>> fileDialogs;
	QPointer<QWidget> embeddedEditor;
};
