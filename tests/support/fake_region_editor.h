// A stand-in for the region editor behind the region-editor service calls:
// plain widgets for its pages and bars, and a log of what it was asked.
#pragma once

#include "editors/region_editor_services.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class FakeRegionEditor : public RegionEditorProvider {
public:
	// Installs itself; the destructor uninstalls it.
	FakeRegionEditor();
	~FakeRegionEditor() override;

	bool refuseStandalone = false;
	bool refuseEmbedded = false;

	// "open", "setSource <camera name or null>", "background", "toggle",
	// "embedded", "activate <0|1> <section>", "deactivate".
	std::vector<std::string> log;
	int count(const std::string &entry) const;
	QPointer<QWidget> lastEditor;
	RegionEditorHandle lastHandle;

	QWidget *open(obs_source_t *filter, QWidget *parent, QWidget **capturePage, QWidget **safetyPage,
		      QWidget **backgroundPage) override;
	void setSource(QWidget *editor, obs_source_t *camera) override;
	void applyBackgroundGroup(QWidget *editor) override;
	void togglePlateCapture(QWidget *editor) override;
	RegionEditorHandle createEmbedded(obs_source_t *filter, obs_source_t *camera, QWidget *parent) override;
};
