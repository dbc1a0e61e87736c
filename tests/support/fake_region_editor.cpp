/*
 * Stands in as the region editor provider for as long as the object lives. Each provider call is
 * logged before it can refuse, so refused calls are recorded too. The two creating calls build
 * bare widgets under the caller's parent, to be found by object name, and the embedded handle's
 * activate and deactivate write to the same log.
 */
#include "tests/support/fake_region_editor.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

QWidget *pageNamed(const char *name, QWidget *parent)
{
	auto *page = new QLabel(QString::fromUtf8(name), parent);
	page->setObjectName(QString::fromUtf8(name));
	page->setMinimumHeight(120);
	return page;
}

} // namespace

FakeRegionEditor::FakeRegionEditor()
{
	setRegionEditorProvider(this);
}

FakeRegionEditor::~FakeRegionEditor()
{
	// Clears the provider instead of restoring an earlier one, so the lifetimes of two fakes must
	// not overlap.
	setRegionEditorProvider(nullptr);
}

int FakeRegionEditor::count(const std::string &entry) const
{
	// Whole entries are compared: "activate" does not match "activate 1 2".
	return int(std::count(log.begin(), log.end(), entry));
}

QWidget *FakeRegionEditor::open(obs_source_t *, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
				QWidget **backgroundPage)
{
	log.push_back("open");
	// On refusal the three page pointers are left as the caller set them.
	if (refuseStandalone)
		return nullptr;
	auto *editor = new QWidget(parent);
	editor->setObjectName("fakeRegionEditor");
	auto *expand = new QPushButton("expand", editor);
	expand->setObjectName("expandPreview09");
	*capturePage = pageNamed("fakeCapturePage", editor);
	*safetyPage = pageNamed("fakeSafetyPage", editor);
	*backgroundPage = pageNamed("fakeBackgroundPage", editor);
	lastEditor = editor;
	return editor;
}

void FakeRegionEditor::setSource(QWidget *, obs_source_t *camera)
{
	const char *name = camera ? obs_source_get_name(camera) : nullptr;
	log.push_back(std::string("setSource ") + (name ? name : "null"));
}

void FakeRegionEditor::applyBackgroundGroup(QWidget *)
{
	log.push_back("background");
}

void FakeRegionEditor::togglePlateCapture(QWidget *)
{
	log.push_back("toggle");
}

RegionEditorHandle FakeRegionEditor::createEmbedded(obs_source_t *, obs_source_t *, QWidget *parent)
{
	log.push_back("embedded");
	if (refuseEmbedded)
		return {};
	RegionEditorHandle handle;
	handle.editor = new QWidget(parent);
	handle.editor->setObjectName("fakeRegionEditor");
	handle.headerBar = pageNamed("fakeHeaderBar", handle.editor);
	handle.capturePage = pageNamed("fakeCapturePage", handle.editor);
	handle.safetyPage = pageNamed("fakeSafetyPage", handle.editor);
	handle.backgroundPage = pageNamed("fakeBackgroundPage", handle.editor);
	handle.statusBar = pageNamed("fakeStatusBar", handle.editor);
	// Both callbacks capture this, so neither the returned handle's nor lastHandle's may be called
	// after the fake is destroyed.
	handle.activate = [this](bool active, int section) {
		log.push_back("activate " + std::to_string(active ? 1 : 0) + " " + std::to_string(section));
	};
	handle.deactivate = [this] {
		log.push_back("deactivate");
	};
	lastEditor = handle.editor;
	lastHandle = handle;
	return handle;
}
