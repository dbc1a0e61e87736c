// The process-wide registry of standalone region editors and the operations
// behind the region-editor entry points.
#pragma once

#include "editors/region_editor_services.h"

#include <obs.h>

#include <cstddef>
#include <mutex>

class QWidget;
class RegionEditor;

namespace regionEditors {

// UI thread. A registered standalone editor, or null (outs untouched) for a
// null argument, a removed filter, another thread or after closeAll.
QWidget *openStandalone(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			QWidget **backgroundPage);
// UI thread. An unregistered embedded editor bound to camera; an all-null
// handle when refused.
RegionEditorHandle createEmbedded(obs_source_t *filter, obs_source_t *camera, QWidget *parent);
// The editor behind a widget of the entry points, or null.
RegionEditor *editorOf(QWidget *widget);

// Any thread; see closeRegionEditorsForSource and closeAllRegionEditors.
void closeForSource(obs_source_t *source);
void closeAll();
// UI thread: deletes every registered editor.
void deleteAll();

bool shuttingDown();
size_t openCount();
// The registry's lock and an editor's removal (under the lock), for editors.
std::recursive_mutex &lock();
void forget(RegionEditor *editor);
// Lets a process that starts a new host after closeAll open editors again
// (tests). UI thread, with no editor open.
void resetState();

} // namespace regionEditors
