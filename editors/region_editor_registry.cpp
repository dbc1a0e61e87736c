#include "editors/region_editor_registry.h"

#include "editors/region_editor.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace regionEditors {
namespace {

struct Registry {
	std::recursive_mutex lock; // recursive: a destructor run under it takes it again
	std::vector<RegionEditor *> editors; // creation order, never null
	std::atomic<bool> shuttingDown{false};
	QMetaObject::Connection quitConnection;
};

Registry &registry()
{
	static Registry r;
	return r;
}

bool onUiThread()
{
	return qApp && QThread::currentThread() == qApp->thread();
}

bool usable(obs_source_t *filter)
{
	return filter && qApp && !obs_source_removed(filter) && onUiThread();
}

} // namespace

QWidget *openStandalone(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
			QWidget **backgroundPage)
{
	if (!parent || !capturePage || !safetyPage || !backgroundPage || !usable(filter))
		return nullptr;
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	if (r.shuttingDown.load())
		return nullptr;
	if (!r.quitConnection)
		r.quitConnection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { closeAll(); });
	auto *editor = new RegionEditor(filter, parent, false);
	r.editors.push_back(editor);
	*capturePage = editor->capturePage;
	*safetyPage = editor->safetyPage;
	*backgroundPage = editor->effectPage;
	return editor;
}

RegionEditorHandle createEmbedded(obs_source_t *filter, obs_source_t *camera, QWidget *parent)
{
	if (!parent || !usable(filter) || registry().shuttingDown.load())
		return {};
	auto *editor = new RegionEditor(filter, parent, true);
	editor->setSource(camera);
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
	for (RegionEditor *editor : r.editors)
		if (editor->filterRef && obs_weak_source_references_source(editor->filterRef, source))
			QMetaObject::invokeMethod(editor, "deleteLater", Qt::QueuedConnection);
}

void closeAll()
{
	Registry &r = registry();
	{
		std::lock_guard<std::recursive_mutex> guard(r.lock);
		r.shuttingDown.store(true);
		QObject::disconnect(r.quitConnection);
		r.quitConnection = QMetaObject::Connection();
		if (r.editors.empty())
			return;
	}
	if (!qApp)
		return;
	if (onUiThread())
		deleteAll();
	else
		QMetaObject::invokeMethod(qApp, [] { deleteAll(); }, Qt::BlockingQueuedConnection);
}

void deleteAll()
{
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	while (!r.editors.empty())
		delete r.editors.back(); // its destructor takes it out of the list
}

bool shuttingDown()
{
	return registry().shuttingDown.load();
}

size_t openCount()
{
	Registry &r = registry();
	std::lock_guard<std::recursive_mutex> guard(r.lock);
	return r.editors.size();
}

std::recursive_mutex &lock()
{
	return registry().lock;
}

void forget(RegionEditor *editor)
{
	std::vector<RegionEditor *> &editors = registry().editors;
	editors.erase(std::remove(editors.begin(), editors.end(), editor), editors.end());
}

void resetState()
{
	registry().shuttingDown.store(false);
}

} // namespace regionEditors
