// RegionEditor: the edit path, undo and the refresh of every page.
#include "editors/region_editor.h"

#include "core/host/source_settings_txn.h"
#include "core/regions/safety_region_settings.h"
#include "core/scene_background/scene_bg08_model.h"
#include "editors/safety_preview13.h"
#include "workspace/ui_theme.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>

#include <utility>
#include <vector>

using r417::DataRef;
using r417::SourceRef;

// While a live edit is running (liveEdits above zero) the edit goes down the live path and the
// pages are left alone. Otherwise the edit path hands back the resulting settings and every page
// is refreshed from them, so no second read is needed.
void RegionEditor::change(const SettingsEdit &edit, int page)
{
	if (liveEdits > 0) {
		// A false result is taken to mean that the filter no longer exists, just like FilterGone
		// on the normal path.
		if (!editPath->changeLive(edit, page))
			closeForGoneFilter();
		return;
	}
	DataRef settings;
	if (editPath->change(edit, page, &settings) == RegionEditPath::Result::FilterGone) {
		closeForGoneFilter();
		return;
	}
	// refreshWith returns at once on null settings, so a result that delivers none leaves the
	// pages as they are.
	refreshWith(settings.get(), false);
}

void RegionEditor::undoPage(int page)
{
	// The range test has to stay ahead of the stack lookup, since page is the index. A running
	// capture blocks undo as well.
	if (page < kBackgroundPage || page > kSafetyPage || editPath->undoStacks[size_t(page)].empty() || capturing())
		return;
	DataRef settings;
	switch (editPath->undo(page, &settings)) {
	case RegionEditPath::UndoResult::Nothing:
	case RegionEditPath::UndoResult::Unparsable:
		return;
	case RegionEditPath::UndoResult::FilterGone:
		closeForGoneFilter();
		return;
	case RegionEditPath::UndoResult::Restored:
		// Both outcomes that deliver settings pass force as true, unlike an ordinary edit; the
		// stale case refreshes too, so the page shows the newer value that was kept.
		refreshWith(settings.get(), true);
		setStatus(QStringLiteral("已撤销本页上一次修改；保留其他页面后续调整。"));
		return;
	case RegionEditPath::UndoResult::Stale:
		refreshWith(settings.get(), true);
		setStatus(QStringLiteral("该项已被后续修改，本次未覆盖较新的设置。"));
		return;
	}
}

void RegionEditor::refresh(bool force, bool skipWhileEditing)
{
	if (tearingDown || (skipWhileEditing && editingNow()))
		return;
	// A null snapshot counts as a missing filter and closes the editor.
	DataRef settings = editPath->readSnapshot();
	if (!settings) {
		closeForGoneFilter();
		return;
	}
	refreshWith(settings.get(), force);
}

// Refreshes the pages and the effect background from one batch of settings. A first pass over the
// scene model collects the sources it wants, one call then snapshots them all, and the results are
// shared between the consumers.
void RegionEditor::refreshAll()
{
	if (tearingDown)
		return;
	SourceRef filter = filterSource();
	SourceRef camera = cameraSource();
	std::vector<SourceRef> sources;
	if (effectKindCombo && filter)
		scene_bg08_build_model(camera.get(), filter.get(),
				       [&sources](const std::vector<obs_source_t *> &wanted) {
					       // The callback takes its own references, because the sources must
					       // outlive the model call. It returns no settings: this pass exists just
					       // to learn what will be asked for.
					       for (obs_source_t *source : wanted)
						       sources.emplace_back(obs_source_get_ref(source));
					       return std::vector<obs_data_t *>();
				       });
	QueuedSettingsRead::Result read;
	if (filter) {
		std::vector<obs_source_t *> wanted;
		for (const SourceRef &source : sources)
			wanted.push_back(source.get());
		// The filter goes last, so its settings are the last snapshot; the read of back() below
		// depends on this position.
		wanted.push_back(filter.get());
		for (obs_data_t *snapshot : source_settings_snapshot_all(wanted))
			read.snapshots.emplace_back(snapshot);
	}
	if (!filter || obs_source_removed(filter.get()) || read.snapshots.empty()) {
		// Their own reads close the editor of a filter gone meanwhile.
		refresh(false, false);
		updateInteractionState();
		refreshEffectBackground();
		return;
	}
	DataRef settings(read.snapshots.back().get());
	// DataRef adopts the raw pointer, which read.snapshots also owns. The added reference balances
	// the second release.
	obs_data_addref(settings.get());
	refreshWith(settings.get(), false);
	updateInteractionState();
	if (effectKindCombo) {
		// Sources and then the filter: the same order in which the snapshots were requested, so
		// the two lists match by index.
		read.sources = std::move(sources);
		read.sources.push_back(std::move(filter));
		const uint64_t before = effectSerial;
		refreshEffectBackground(&read);
		if (effectSerial == before) // the scene changed between the two looks
			refreshEffectBackground();
	}
	// The snapshot is kept for the rest of this event loop turn and dropped by the zero timer.
	// With this as context the timer does not fire on a destroyed editor.
	turnSnapshot = std::move(settings);
	QTimer::singleShot(0, this, [this] { turnSnapshot.reset(); });
}

void RegionEditor::liveApplied(obs_data_t *settings)
{
	// A dragged slider's value landed: the pages follow once the drag ends.
	if (tearingDown || editingNow())
		return;
	refreshWith(settings, false);
}

void RegionEditor::flushPendingSave()
{
	editPath->settle();
	editPath->flushPendingSave();
}

// The common end of each refresh path: it brings the pages, the undo button, the background method
// and the canvas markers in line with one settings object.
void RegionEditor::refreshWith(obs_data_t *settings, bool force)
{
	if (tearingDown || !settings)
		return;
	++refreshSerial;
	refreshSafetyPage(settings, force);
	refreshPickerPage(settings, force);

	undoButton->setEnabled(!editPath->undoStacks[kSafetyPage].empty() && !capturing());

	// Mode 2 selects the key colour page (index 1); any other value falls back to the plate page
	// (index 0).
	const bool keyMode = obs_data_get_int(settings, "background_mode") == 2;
	{
		// Without the blocker, setting the index would reach the combo's slots as if the user had
		// picked a method.
		const QSignalBlocker block(backgroundMethodCombo);
		backgroundMethodCombo->setCurrentIndex(keyMode ? 1 : 0);
	}
	QWidget *methodPage = keyMode ? keyColourPage.data() : platePage.data();
	if (methodPage)
		backgroundMethodStack->setCurrentWidget(methodPage);
	refreshPlatePage(settings);

	updateInteractionState();
	// A region drawing cannot go on once the safety page is hidden, so it is cancelled and tool 0
	// is selected.
	if (!safetyPageShown() && regionDrawing) {
		canvas->cancelDrawing();
		regionDrawing = false;
		selectTool(0);
	}

	canvas->markers.clear();
	refreshRegionList(settings, safetyPageShown());

	// Key regions are marked while picking, unless a region is being drawn, or as soon as some
	// part of the capture page is really visible.
	const bool pickMarkers =
		(picking && !regionDrawing) ||
		(capturePage && !capturePage->visibleRegion().intersected(capturePage->rect()).isEmpty());
	if (pickMarkers) {
		for (int i = 0; i < r417::kKeyRegionCount; ++i) {
			if (r417::region_get_double(settings, "key", i, "on") == 0.0)
				continue;
			const QPointF a(r417::region_get_double(settings, "key", i, "x0"),
					r417::region_get_double(settings, "key", i, "y0"));
			const QPointF b(r417::region_get_double(settings, "key", i, "x1"),
					r417::region_get_double(settings, "key", i, "y1"));
			// The stored corners may come in either order: x0 = 0.8 and x1 = 0.2 normalise to left
			// 0.2, width 0.6.
			canvas->markers.push_back({QRectF(a, b).normalized(), UiTheme14::accentColor, true});
		}
	}
	canvas->update();
}
