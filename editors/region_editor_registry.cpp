/*
 * Creates region editors and closes them by source or all at once. Standalone editors are entered
 * in one process-wide registry, and the lookups by source, the count and the mass deletion work on
 * that list under its recursive lock. Embedded editors are built here too but not entered, so
 * these operations do not reach them. Once the registry's shuttingDown flag is set, both ways of
 * opening an editor refuse until resetState clears it.
 */
#include "editors/region_editor_registry.h"

#include "workspace/ui_registry.h"
#include "editors/region_editor.h"

#include <QApplication>
#include <QMetaObject>

namespace regionEditors {
namespace {

using Registry = r417::UiRegistry<RegionEditor>;

Registry &registry()
{
	// A function-local static is built on first use, and C++ makes that first use thread-safe.
	static Registry r;
	return r;
}

bool usable(obs_source_t *filter)
{
	// The pointer tests come first; without an application object there is no UI thread to compare
	// with.
	return filter && qApp && !obs_source_removed(filter) && r417::onUiThread();
}

} // namespace

QWidget *openStandalone(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			QWidget **backgroundPage)
{
	if (!parent || !capturePage || !safetyPage || !backgroundPage || !usable(filter))
		return nullptr;
	Registry &r = registry();
	// The lock covers the flag test, the construction and the entry in the list, so a
	// closeForSource on another thread sees the editor either fully listed or not at all.
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	if (r.shuttingDown.load())
		return nullptr;
	r.connectQuit(closeAll);
	auto *editor = new RegionEditor(filter, parent, false);
	r.objects.push_back(editor);
	*capturePage = editor->capturePage;
	*safetyPage = editor->safetyPage;
	*backgroundPage = editor->effectPage;
	return editor;
}

RegionEditorHandle createEmbedded(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
{
	if (!parent || !usable(filter) || registry().shuttingDown.load())
		return {};
	auto *editor = new RegionEditor(filter, parent, true, camera);
	return editor->handle;
}

RegionEditor *editorOf(QWidget *widget)
{
	return dynamic_cast<RegionEditor *>(widget);
}

void closeForSource(obs_source_t *source)
{
	if (!source)
		return;
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	// Deletion is queued to the editor's own thread, which permits calls from other threads and
	// keeps the list unchanged while this loop walks it.
	for (RegionEditor *editor : r.objects)
		if (editor->filterRef && obs_weak_source_references_source(editor->filterRef, source))
			QMetaObject::invokeMethod(editor, "deleteLater", Qt::QueuedConnection);
}

void closeAll()
{
	registry().closeAll(deleteAll);
}

void deleteAll()
{
	registry().deleteAll();
}

bool shuttingDown()
{
	return registry().shuttingDown.load();
}

size_t openCount()
{
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	return r.objects.size();
}

std::recursive_mutex &lock()
{
	return registry().lock;
}

void forget(RegionEditor *editor)
{
	registry().forget(editor);
}

void resetState()
{
	registry().shuttingDown.store(false);
}

} // namespace regionEditors
