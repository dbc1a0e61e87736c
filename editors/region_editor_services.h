// What the dock and the matting settings call in the region editors: the
// embedded and standalone editors and their provider; the calls core makes
// are declared in core/host/ui_calls.h.
#pragma once

#include "core/host/ui_calls.h"

#include <obs.h>

#include <functional>

class QWidget;

// The UI-thread half of closeAllRegionEditors.
void deleteAllRegionEditors();

// The embedded region editor of the workspace's Matting pages. Every widget is
// null when the editor was refused; they belong to the editor until the caller
// re-parents them.
struct RegionEditorHandle {
	QWidget *editor = nullptr;
	QWidget *headerBar = nullptr;
	QWidget *capturePage = nullptr;
	QWidget *safetyPage = nullptr;
	QWidget *backgroundPage = nullptr;
	QWidget *statusBar = nullptr;
	// The page is shown (true) or hidden with the workspace section 0..4.
	std::function<void(bool active, int section)> activate;
	// Leaves the page: resets tools, aborts a capture, saves its own change.
	std::function<void()> deactivate;
};

// UI thread. The standalone region editor beside the matting settings dialog's
// column, a child of parent, with its three section pages; null (nothing
// written) when refused.
QWidget *openRegionEditor(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			  QWidget **backgroundPage);
// Binds an editor to a camera (null unbinds); null editor: nothing.
void regionEditorSetSource(QWidget *editor, obs_source_t *camera);
// Builds or refreshes the camera's camera-and-background group.
void regionEditorApplyBackgroundGroup(QWidget *editor);
// Starts a clean-plate capture, or cancels the one that runs.
void regionEditorTogglePlateCapture(QWidget *editor);
// UI thread. The embedded editor as a child of parent, bound to camera.
RegionEditorHandle createEmbeddedRegionEditor(obs_source_t *filter, obs_source_t *camera, QWidget *parent);

// The editor behind the five calls above: the region editor itself unless a
// test's stand-in is installed here. Not owned.
class RegionEditorProvider {
public:
	virtual ~RegionEditorProvider() = default;
	virtual QWidget *open(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			      QWidget **backgroundPage) = 0;
	virtual void setSource(QWidget *editor, obs_source_t *camera) = 0;
	virtual void applyBackgroundGroup(QWidget *editor) = 0;
	virtual void togglePlateCapture(QWidget *editor) = 0;
	virtual RegionEditorHandle createEmbedded(obs_source_t *filter, obs_source_t *camera, QWidget *parent) = 0;
};
// UI thread; null puts the region editor back.
void setRegionEditorProvider(RegionEditorProvider *provider);
