// The depth panel over time: following the chosen background, loading its
// lens, validated edits, coalesced commits, cancel, status and saving.
#include "depth/depth08_panel.h"

#include "core/host/obs_holders.h"
#include "depth/depth08_filter.h"
#include "depth/depth08_lens.h"
#include "editors/cancel_safe_slider.h"
#include "workspace/dialog_closing.h"
#include "workspace/spin_box_text.h"

#include <obs-frontend-api.h>

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QWidget>

namespace Depth08 {
namespace {

// A strong reference of a weak one, or null.
r417::SourceRef strong(obs_weak_source_t *weak)
{
	// The weak reference yields a new strong one, which the SourceRef releases when it goes out of
	// scope.
	return r417::SourceRef(weak ? obs_weak_source_get_source(weak) : nullptr);
}

bool usable(const r417::SourceRef &source)
{
	return source && !obs_source_removed(source.get());
}

// Name, message, candidates and the active flag are left out on purpose: a change in those alone
// is no new background, so it cancels no edit in refreshStatus.
bool sameSelection(const scene_bg08_depth_selection &a, const scene_bg08_depth_selection &b)
{
	return a.key == b.key && a.selected.get() == b.selected.get();
}

// The order counts too: the same sources in another order are a difference.
bool sameCandidates(const scene_bg08_depth_selection &a, const scene_bg08_depth_selection &b)
{
	if (a.sources.size() != b.sources.size())
		return false;
	for (size_t i = 0; i < a.sources.size(); ++i)
		if (a.sources[i].get() != b.sources[i].get())
			return false;
	return true;
}

} // namespace

// flush comes first because cancelling an open edit submits its start lens, which still needs the
// routing and both weak references.
Panel::~Panel()
{
	flush();
	if (routing) {
		// The callback captures nothing of the panel, so it may run after the panel is gone.
		if (savePending)
			Routing::setSettledCallback(routing, [] { obs_frontend_save(); });
		routing.reset();
	} else if (savePending) {
		savePending = false;
		obs_frontend_save();
	}
	if (camera)
		obs_weak_source_release(camera);
	if (matte)
		obs_weak_source_release(matte);
	camera = matte = nullptr;
	commitCall.cancel();
	// The dialog's parent is the window, so it outlives the panel. It is disconnected before it
	// closes, so that no signal reaches a half-destroyed panel.
	if (fileDialog && fileDialog->parent() != this) {
		QObject::disconnect(fileDialog.data(), nullptr, this, nullptr);
		closeDialogInnermostFirst(fileDialog.data());
	}
}

void Panel::showStatus(const QString &text)
{
	if (status)
		status->setText(text);
}

// Tells whether an edit may go on. With both sources alive, the scene is selected again, and a
// background that differs from the stored one is handed to refreshStatus and the edit refused.
// Without them, an edit passes only when there is no routing, and then it changes just the panel's
// own lens.
bool Panel::ensureTarget()
{
	const r417::SourceRef cam = strong(camera);
	const r417::SourceRef mat = strong(matte);
	if (usable(cam) && usable(mat)) {
		// An edit's first step reads the scene as it is now; the later steps
		// of a drag read the newest walk, as the status poll does, never waiting.
		const scene_bg08_walk *walked = editing && targetChecked ? sceneWalk.latest() : nullptr;
		if (!walked)
			walked = sceneWalk.walkHere();
		scene_bg08_depth_selection current;
		{
			const scene_bg08_walk_scope scope(walked);
			current = scene_bg08_select_for_depth(cam.get());
		}
		if (!sameSelection(current, selection)) {
			refreshStatus();
			return false;
		}
		// A call made before beginEdit leaves this false, so the first call inside the open edit
		// walks the scene as well.
		targetChecked = editing;
		return !loading && selection.selected != nullptr;
	}
	return !routing;
}

// Does nothing while an edit is open, so a whole drag keeps the lens from before its first step
// for flush to restore. Stopping the timer keeps a save from landing in the middle of the drag.
void Panel::beginEdit()
{
	if (editing)
		return;
	editStartLens = lens;
	editing = true;
	targetChecked = false;
	saveTimer->stop();
}

void Panel::changed(const char *key, const QJsonValue &value, bool sliderDown)
{
	if (syncing)
		return;
	if (!ensureTarget())
		return;
	// The new value is checked in a copy. A refused one leaves the lens as it was, and
	// syncControls puts the control back.
	QJsonObject copy = lens;
	copy.insert(QString::fromUtf8(key), value);
	QString error;
	if (!depth08_lens_validate(copy, &error)) {
		showStatus(error);
		syncControls();
		return;
	}
	beginEdit();
	lens = copy;
	if (sliderDown) {
		commitCall.schedule([this] { commit(false); });
		return;
	}
	commitCall.flush();
	commit(true);
	editing = false;
	editStartLens = QJsonObject();
}

// While a background is loading, lens still holds the previous one's values; submitting then would
// write them to the new background. A non-final commit only marks the save as pending, without
// starting the timer.
void Panel::commit(bool final)
{
	const r417::SourceRef mat = strong(matte);
	const r417::SourceRef cam = strong(camera);
	if (usable(mat) && usable(cam) && selection.selected && routing && !loading) {
		Routing::submit(routing, selection.selected, lens);
		savePending = true;
		if (final)
			saveTimer->start();
	}
	syncControls();
}

// Callers replace lens first, as presetFile does. Unless an edit was already open, the start lens
// stored here is therefore the new one.
void Panel::commitNow()
{
	if (!ensureTarget()) {
		syncControls();
		return;
	}
	beginEdit();
	commitCall.flush();
	commit(true);
	editing = false;
	editStartLens = QJsonObject();
}

void Panel::flush()
{
	commitCall.cancel();
	spin_box_text_revert(this);
	for (QSlider *slider : findChildren<QSlider *>()) {
		// Blocked signals keep the cancelled slider from reporting another value and starting a
		// new edit.
		const QSignalBlocker block(slider);
		if (auto *cancelSafe = dynamic_cast<CancelSafeSlider *>(slider)) {
			cancelSafe->cancelled = true; // the rest of the drag is swallowed
			cancelSafe->cancelDrag();     // no repeat, not down, mouse released
		} else {
			slider->setSliderDown(false);
			if (QWidget::mouseGrabber() == slider)
				slider->releaseMouse();
		}
		slider->clearFocus();
	}
	// Steps of the drag may already have been submitted, so the start lens is submitted again
	// rather than just restored in the panel.
	if (editing) {
		lens = editStartLens;
		editing = false;
		editStartLens = QJsonObject();
		commit(false);
	} else {
		syncControls();
	}
	// beginEdit stopped the timer and commit(false) does not start it, so a save still owed is
	// scheduled here.
	if (savePending)
		saveTimer->start();
}

void Panel::refreshStatus()
{
	const r417::SourceRef cam = strong(camera);
	const r417::SourceRef mat = strong(matte);
	if (!usable(cam) || !usable(mat)) {
		// The emptied selection makes this run once per loss; later polls find nothing to clear
		// and only set the texts.
		if (routing && (selection.selected || !selection.sources.empty())) {
			commitCall.cancel();
			editing = false;
			selection = scene_bg08_depth_selection();
			Routing::submitSelection(routing, selection);
			loading = false;
			setControlsEnabled(false);
		}
		if (sources)
			sources->setText(depth08_text("Depth08.NoCamera", "未关联 Orvane摄像头"));
		showStatus(depth08_text("Depth08.SelectCamera", "请选择 Orvane摄像头"));
		return;
	}

	// The scene as walked between renders; until one lands, the first pass
	// walks it here and later ones wait for the next tick.
	const scene_bg08_walk *walked = sceneWalk.latest();
	if (!walked && selectionKnown)
		return;
	scene_bg08_depth_selection current;
	{
		const scene_bg08_walk_scope scope(walked);
		current = scene_bg08_select_for_depth(cam.get());
	}
	const bool differs = !sameSelection(current, selection);
	bool submitNow = false;
	if (!selectionKnown || differs) {
		// The old selection must still be in place here, so that the restored lens goes to the
		// background it was edited for.
		if (differs)
			flush();
		submitNow = true;
	} else if (current.active == selection.active && sameCandidates(current, selection)) {
		selection.name = current.name;
		selection.message = current.message;
	} else {
		submitNow = true;
	}
	if (submitNow) {
		selection = std::move(current);
		selectionKnown = true;
		pendingSerial = Routing::submitSelection(routing, selection);
		loading = true;
		setControlsEnabled(false);
	}

	QJsonObject applied;
	// Asked with the serial of the newest selection and repeated on each poll until the lens is
	// there. With no background selected the controls stay disabled.
	if (loading && Routing::appliedLens(routing, pendingSerial, applied)) {
		lens = applied;
		loading = false;
		syncControls();
		setControlsEnabled(selection.selected != nullptr);
	}

	const char *cameraName = obs_source_get_name(cam.get());
	const QString backgroundName = selection.name.empty() ? depth08_text("Depth08.NoBackground", "尚未选择背景")
							      : QString::fromStdString(selection.name);
	if (sources)
		sources->setText(depth08_text("Depth08.SelectedSources", "%1\n仅作用于所选背景：%2")
					 .arg(QString::fromUtf8(cameraName ? cameraName : ""), backgroundName));

	if (!selection.message.empty())
		showStatus(QString::fromStdString(selection.message));
	else if (loading)
		showStatus(depth08_text("Depth08.Loading", "正在读取所选背景参数…"));
	else if (lens.value(QStringLiteral("enabled")).toBool())
		showStatus(depth08_status_text(cam.get()));
	else
		showStatus(depth08_text("Depth08.Disabled", "景深已关闭 · 原画面输出"));
}

// Starts itself again until the routing is idle, so the scene collection is not saved while a
// submitted lens is still on its way.
void Panel::onSaveTimer()
{
	if (!savePending)
		return;
	if (!routing || Routing::idle(routing)) {
		savePending = false;
		obs_frontend_save();
		return;
	}
	saveTimer->start();
}

void Panel::keyPressEvent(QKeyEvent *event)
{
	// Accepting the key keeps Escape from travelling on to the parent widgets.
	if (event->key() == Qt::Key_Escape) {
		flush();
		event->accept();
		return;
	}
	QWidget::keyPressEvent(event);
}

void Panel::hideEvent(QHideEvent *event)
{
	flush();
	QWidget::hideEvent(event);
}

} // namespace Depth08
