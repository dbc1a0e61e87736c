/*
 * Keeps a list of sections and a scroll area in step through two guarded loops. Picking a row goes
 * through scrollToSection(), which pins the row in targetRow and moves the scroll bar; each bar
 * movement calls updateCurrent(), which holds the pinned row or, without one, works out the row
 * from the position. The syncing flag stops a highlight set by code from scrolling in turn.
 * Sections must be registered in row order, since the index is the only link between the two.
 */
#include "workspace/scroll_sections.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEasingCurve>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kTopGap = 16;      // a picked section's heading sits this far below the view's top
constexpr int kReadingLine = 80; // the section under this line (from the view's top) is current
constexpr int kHysteresis = 8;   // boundary band in which the current row stays
constexpr int kEndBand = 2;      // this close to the end, the last row is current

} // namespace

ScrollSections08::ScrollSections08(QListWidget *list_, QScrollArea *area_, QWidget *page_, QObject *parent)
	: QObject(parent),
	  list(list_),
	  area(area_),
	  page(page_)
{
	QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
	animation = new QPropertyAnimation(this);
	animation->setTargetObject(bar);
	animation->setPropertyName("value");
	animation->setDuration(190);
	animation->setEasingCurve(QEasingCurve::InOutCubic);

	connect(animation, &QPropertyAnimation::finished, this, [this] { updateCurrent(); });
	if (list) {
		connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
			if (!syncing)
				scrollToSection(row, true);
		});
		// Clicking the row that is already current emits no currentRowChanged, so this connection
		// is what scrolls back to its section.
		connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
			if (!syncing && item && list)
				scrollToSection(list->row(item), true);
		});
	}
	if (bar) {
		connect(bar, &QScrollBar::valueChanged, this, [this] { updateCurrent(); });
		connect(bar, &QScrollBar::rangeChanged, this, [this] { updateCurrent(); });
		connect(bar, &QScrollBar::sliderPressed, this, [this] { stopScrolling(); });
		bar->installEventFilter(this);
	}
	if (area)
		area->viewport()->installEventFilter(this);
	if (page)
		page->installEventFilter(this);
}

void ScrollSections08::addSection(QWidget *section)
{
	// A null section still takes a slot, so the rows after it keep their numbers.
	sections.emplace_back(section);
	if (section)
		watch(section);
}

void ScrollSections08::watch(QWidget *widget)
{
	if (!widget)
		return;
	widget->installEventFilter(this);
	const auto below = widget->findChildren<QWidget *>();
	for (QWidget *child : below)
		child->installEventFilter(this);
}

void ScrollSections08::stopScrolling()
{
	animation->stop();
	targetRow = -1;
}

// Top of a section in page coordinates, comparable with scroll bar values. The row must be in
// range and its section alive; callers check both.
int ScrollSections08::sectionTop(int row) const
{
	QWidget *section = sections[size_t(row)];
	return section->mapTo(page.data(), QPoint(0, 0)).y();
}

void ScrollSections08::setCurrentRow(int row)
{
	if (!list)
		return;
	syncing = true;
	list->setCurrentRow(row);
	syncing = false;
}

void ScrollSections08::scrollToSection(int row, bool animate)
{
	if (row < 0 || row >= int(sections.size()) || !sections[size_t(row)] || !area || !page)
		return;
	animation->stop();
	if (list)
		list->setFocus(Qt::OtherFocusReason);
	targetRow = row;
	setCurrentRow(row);

	QScrollBar *bar = area->verticalScrollBar();
	// Clamped to what the bar can reach: a section at 500 with a maximum of 400 gives 484, cut to
	// 400. The heading then stays lower than the gap, and the pinned row keeps the highlight
	// right.
	const int target = std::clamp(sectionTop(row) - kTopGap, 0, std::max(0, bar->maximum()));
	// A style that reports a duration of 0 has animations turned off; the bar then jumps.
	const int duration = area->style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, area);
	if (animate && duration >= 1 && target != bar->value()) {
		animation->setStartValue(bar->value());
		animation->setEndValue(target);
		animation->start();
	} else {
		bar->setValue(target);
	}
}

void ScrollSections08::updateCurrent()
{
	if (!area || !page || !list || sections.empty())
		return;
	// The pin outlasts the animation, so a short section near the end keeps its highlight until
	// stopScrolling() clears it.
	if (targetRow >= 0) {
		setCurrentRow(targetRow);
		return;
	}
	QScrollBar *bar = area->verticalScrollBar();
	const int count = int(sections.size());
	// The last section may be too short to reach the reading line. A maximum of 0 means nothing
	// scrolls, and the line decides.
	if (bar->maximum() > 0 && bar->value() >= bar->maximum() - kEndBand) {
		setCurrentRow(count - 1);
		return;
	}
	const int line = bar->value() + kReadingLine;
	int candidate = 0;
	for (int i = 0; i < count; ++i)
		if (sections[size_t(i)] && sectionTop(i) <= line)
			candidate = i;

	const int current = list->currentRow();
	// Stops flicker at a boundary. With row 1 current, section 2 at 495 and the line at 500, the
	// distance 5 is below 8 and row 1 stays; at 503 the distance is 8 and row 2 takes over. The
	// same band holds row 2 on the way back.
	if (current >= 0 && current < count && candidate != current) {
		const int later = std::max(candidate, current);
		if (sections[size_t(later)] && std::abs(sectionTop(later) - line) < kHysteresis)
			return;
	}
	setCurrentRow(candidate);
}

bool ScrollSections08::eventFilter(QObject *watched, QEvent *event)
{
	// isNull, not a conversion: events also come while the area is being destroyed,
	// when it is no longer a QScrollArea.
	if (page.isNull() || area.isNull() || list.isNull())
		return QObject::eventFilter(watched, event);
	switch (event->type()) {
	case QEvent::Wheel: {
		stopScrolling();
		auto *widget = qobject_cast<QWidget *>(watched);
		if (qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QSlider *>(widget) ||
		    qobject_cast<QComboBox *>(widget)) {
			auto *wheel = static_cast<QWheelEvent *>(event);
			const int pixels = wheel->pixelDelta().y();
			// Pixel deltas win when the device sends them. Otherwise one notch of 120 at 3 lines
			// moves 120 * 3 / 3 = 120 pixels.
			const int step = pixels != 0 ? pixels
						     : wheel->angleDelta().y() * QApplication::wheelScrollLines() / 3;
			QScrollBar *bar = area->verticalScrollBar();
			bar->setValue(bar->value() - step);
			event->accept();
			return true;
		}
		break;
	}
	case QEvent::Resize:
	case QEvent::Show:
	case QEvent::Hide:
	case QEvent::LayoutRequest:
		// One layout pass can send many of these events; the flag folds them into one update, run
		// from the event loop after the current event is handled.
		if (!refreshQueued) {
			refreshQueued = true;
			QTimer::singleShot(0, this, [this] {
				refreshQueued = false;
				updateCurrent();
			});
		}
		break;
	default:
		break;
	}
	return QObject::eventFilter(watched, event);
}
