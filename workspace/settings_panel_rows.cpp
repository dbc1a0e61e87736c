// The rows of the matting settings panel and the one path by which their
// edits reach the filter.
#include "workspace/settings_panel.h"

#include "core/filter/matting_filter.h"
#include "core/host/obs_holders.h"
#include "depth/depth_services.h"
#include "editors/cancel_safe_slider.h"
#include "workspace/deferred_call.h"
#include "workspace/spin_box_text.h"

#include <obs-frontend-api.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// Whether applying d would change anything in the current settings c.
bool differs(obs_data_t *d, obs_data_t *c)
{
	// Only the keys present in d are compared. The obs_data getters fall back to a key's default,
	// so writing a value equal to the default of an unset key counts as no change.
	for (obs_data_item_t *item = obs_data_first(d); item; obs_data_item_next(&item)) {
		const char *name = obs_data_item_get_name(item);
		bool changed = true;
		switch (obs_data_item_gettype(item)) {
		case OBS_DATA_STRING: {
			const char *a = obs_data_item_get_string(item);
			const char *b = obs_data_get_string(c, name);
			changed = std::strcmp(a ? a : "", b ? b : "") != 0;
			break;
		}
		case OBS_DATA_NUMBER:
			if (obs_data_item_numtype(item) == OBS_DATA_NUM_DOUBLE)
				changed = obs_data_item_get_double(item) != obs_data_get_double(c, name);
			else
				changed = obs_data_item_get_int(item) != obs_data_get_int(c, name);
			break;
		case OBS_DATA_BOOLEAN:
			changed = obs_data_item_get_bool(item) != obs_data_get_bool(c, name);
			break;
		// Objects and arrays are not compared; changed keeps its initial true, so they count as a
		// difference.
		default:
			break;
		}
		if (changed) {
			// obs_data_item_next() releases the item it leaves, but an early return skips it, so
			// the reference is released by hand.
			obs_data_item_release(&item);
			return true;
		}
	}
	return false;
}

int sliderPosition(double value, double min, double step)
{
	return int(std::lround((value - min) / step));
}

} // namespace

void SettingsPanel::addRow(QVBoxLayout *layout, const QString &label, QWidget *control, const QString &tooltip)
{
	auto *row = new QWidget;
	auto *line = new QHBoxLayout(row);
	line->setContentsMargins(0, 6, 0, 6);
	line->setSpacing(10);
	auto *caption = new QLabel(label, row);
	caption->setFixedWidth(96);
	caption->setWordWrap(true);
	caption->setBuddy(control);
	if (!tooltip.isEmpty()) {
		caption->setToolTip(tooltip);
		control->setToolTip(tooltip);
	}
	line->addWidget(caption, 0);
	line->addWidget(control, 1);
	layout->addWidget(row);
}

// The slider counts whole steps from min while the box holds the real value; a range of 0 to 1
// with step 0.001 gives positions 0 to 1000. Each control updates the other with signals blocked,
// so one edit does not bounce between them.
void SettingsPanel::numeric(QVBoxLayout *layout, const char *key, const QString &label, double min, double max,
			    double step, const QString &tooltip)
{
	auto *control = new QWidget;
	auto *line = new QHBoxLayout(control);
	line->setContentsMargins(0, 0, 0, 0);
	line->setSpacing(10);
	auto *slider = new CancelSafeSlider(Qt::Horizontal, control);
	slider->setRange(0, int(std::lround((max - min) / step)));
	slider->setAccessibleName(label);
	auto *spin = new QDoubleSpinBox(control);
	spin->setObjectName(QString::fromUtf8(key));
	spin->setDecimals(step < 0.01 ? 3 : 2);
	spin->setRange(min, max);
	spin->setSingleStep(step);
	spin->setFixedWidth(96);
	spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	// Without keyboard tracking the box reports a typed number when editing ends, not after each
	// digit.
	spin->setKeyboardTracking(false);
	spin->setAccessibleName(label);
	line->addWidget(slider, 1);
	line->addWidget(spin, 0);
	addRow(layout, label, control, tooltip);

	auto *deferred = new DeferredCall(33);
	// Registered so that patch() can flush a waiting value and dropPendingEdits() can cancel it.
	deferredCalls.push_back(deferred);

	// A row in use is skipped, or the periodic sync would overwrite half-typed text or pull the
	// slider from under the mouse.
	rowSyncers.push_back([slider, spin, key, min, step](obs_data_t *s) {
		QWidget *focus = QApplication::focusWidget();
		if (slider->isSliderDown() || slider->hasFocus() || spin->hasFocus() ||
		    (focus && spin->isAncestorOf(focus)))
			return;
		// With signals blocked, showing a stored value does not write it back. A value between two
		// steps thus stays as it is in the filter, though the slider shows the nearest step.
		const QSignalBlocker blockSlider(slider);
		const QSignalBlocker blockSpin(spin);
		const double v = obs_data_get_double(s, key);
		spin->setValue(v);
		slider->setValue(sliderPosition(v, min, step));
	});

	auto apply = [this, key](double value) {
		patch([key, value](obs_data_t *d) { obs_data_set_double(d, key, value); });
	};
	// While dragging is set, patch() marks a save as pending but does not start the timer, so no
	// save falls into the middle of a drag.
	connect(slider, &QSlider::sliderPressed, this, [this] {
		dragging = true;
		saveTimer->stop();
	});
	connect(slider, &QSlider::valueChanged, this, [=](int position) {
		const double value = position * step + min;
		{
			const QSignalBlocker blocker(spin);
			spin->setValue(value);
		}
		// Only a drag goes through the deferred call. Keys and the wheel apply at once, after any
		// older waiting value.
		if (slider->isSliderDown()) {
			deferred->schedule([apply, value] { apply(value); });
		} else {
			deferred->flush();
			apply(value);
		}
	});
	// The last value is applied while dragging is still set, so patch() leaves the save timer
	// alone and it is started once, here.
	connect(slider, &QSlider::sliderReleased, this, [this, deferred] {
		deferred->flush();
		dragging = false;
		if (savePending)
			saveTimer->start();
	});
	connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [=](double v) {
		{
			const QSignalBlocker blocker(slider);
			slider->setValue(sliderPosition(v, min, step));
		}
		// An older slider value must land before the typed one, or it would replace it later.
		deferred->flush();
		apply(v);
	});
}

void SettingsPanel::toggle(QVBoxLayout *layout, const char *key, const QString &label, const QString &tooltip)
{
	auto *check = new QCheckBox(QStringLiteral("启用"));
	check->setObjectName(QString::fromUtf8(key));
	check->setAccessibleName(label);
	addRow(layout, label, check, tooltip);
	rowSyncers.push_back([check, key](obs_data_t *s) {
		const QSignalBlocker blocker(check);
		check->setChecked(obs_data_get_bool(s, key));
	});
	connect(check, &QCheckBox::toggled, this,
		[this, key](bool on) { patch([key, on](obs_data_t *d) { obs_data_set_bool(d, key, on); }); });
}

void SettingsPanel::combo(QVBoxLayout *layout, const char *key, const QString &label, const QList<QString> &items,
			  const QString &tooltip)
{
	auto *box = new QComboBox;
	box->setObjectName(QString::fromUtf8(key));
	box->addItems(items);
	addRow(layout, label, box, tooltip);
	rowSyncers.push_back([box, key](obs_data_t *s) {
		// Changing the index while the list is open would move the selection the user is making.
		if (box->view() && box->view()->isVisible())
			return;
		const QSignalBlocker blocker(box);
		box->setCurrentIndex(int(obs_data_get_int(s, key)));
	});
	// activated comes only from the user, not from setCurrentIndex(). The sync afterwards shows
	// what the filter really holds.
	connect(box, qOverload<int>(&QComboBox::activated), this, [this, key](int index) {
		patch([key, index](obs_data_t *d) { obs_data_set_int(d, key, index); });
		syncRows();
	});
}

void SettingsPanel::patch(const std::function<void(obs_data_t *)> &fill)
{
	// A flushed call ends in patch() again; the flag keeps that inner call from walking the list a
	// second time.
	if (!flushing) {
		// A waiting slider value is applied first, so this edit never overtakes it.
		flushing = true;
		for (DeferredCall *call : deferredCalls)
			call->flush();
		flushing = false;
	}
	withFilter([this, &fill](obs_source_t *source) {
		r417::DataRef d(obs_data_create());
		fill(d.get());
		r417::DataRef current(obs_source_get_settings(source));
		const bool changed = differs(d.get(), current.get());
		current.reset();
		if (!changed)
			return;
		direct_filter_merge_settings(source, d.get());
		savePending = true;
		if (!dragging)
			saveTimer->start();
	});
}

bool SettingsPanel::filterAlive() const
{
	// The weak reference yields null once the source is destroyed. A removed source can still be
	// held by others, so removal is tested separately.
	r417::SourceRef source(filter ? obs_weak_source_get_source(filter) : nullptr);
	return source && !obs_source_removed(source.get());
}

void SettingsPanel::withFilter(const std::function<void(obs_source_t *)> &fn)
{
	r417::SourceRef source(filter ? obs_weak_source_get_source(filter) : nullptr);
	if (source && !obs_source_removed(source.get())) {
		// The strong reference keeps the source alive until fn returns.
		fn(source.get());
		return;
	}
	if (!embedded)
		close();
}

void SettingsPanel::syncRows()
{
	r417::SourceRef source(filter ? obs_weak_source_get_source(filter) : nullptr);
	if (source && !obs_source_removed(source.get())) {
		r417::DataRef settings(obs_source_get_settings(source.get()));
		for (const auto &syncer : rowSyncers)
			syncer(settings.get());
		return;
	}
	source.reset();
	if (!embedded) {
		close();
		return;
	}
	// The workspace form stays open: polling ends and its pages are greyed out.
	if (syncTimer)
		syncTimer->stop();
	for (QWidget *widget : content.pages)
		if (widget)
			widget->setEnabled(false);
}

void SettingsPanel::flushSave()
{
	if (!savePending)
		return;
	// Cleared before saving, so a repeated call does nothing until the next edit.
	savePending = false;
	saveTimer->stop();
	if (filterAlive())
		obs_frontend_save();
}

void SettingsPanel::dropPendingEdits()
{
	// savePending is left alone, because edits already applied still need saving.
	for (DeferredCall *call : deferredCalls)
		call->cancel();
	flushing = false;
	dragging = false;
}

void SettingsPanel::cancelInteraction()
{
	cancelDepthPanel(depthPanel.data());
	// Read first, as dropPendingEdits() clears the flag.
	const bool wasDragging = dragging;
	dropPendingEdits();
	if (wasDragging)
		saveTimer->stop();

	QWidget *root = host ? host : this;
	spin_box_text_revert(root);
	const auto sliders = root->findChildren<QSlider *>();
	for (QSlider *slider : sliders) {
		// Blocked signals keep setSliderDown(false) from running the sliderReleased handler, which
		// would restart the save timer.
		const QSignalBlocker blocker(slider);
		if (auto *cancelSafe = dynamic_cast<CancelSafeSlider *>(slider))
			cancelSafe->cancelDrag(); // the rest of the drag is swallowed
		slider->setSliderDown(false);
		if (QWidget::mouseGrabber() == slider)
			slider->releaseMouse();
		slider->clearFocus();
	}
}
