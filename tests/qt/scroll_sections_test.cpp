// Section navigation of the settings dialog: list → column scrolling, column
// scrolling → highlight (reading line, end band, hysteresis), the wheel over
// value controls.
#include "workspace/scroll_sections.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Overrides a single style hint and leaves the rest to Fusion, so a test picks between the two
// scrolling modes: 250 lets the column animate, 0 makes it jump.
class AnimationStyle : public QProxyStyle {
public:
	explicit AnimationStyle(int duration) : QProxyStyle(QStringLiteral("Fusion")), duration_(duration) {}
	int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
		      QStyleHintReturn *data) const override
	{
		if (hint == SH_Widget_Animation_Duration)
			return duration_;
		return QProxyStyle::styleHint(hint, option, widget, data);
	}

private:
	int duration_;
};

// Five sections 300, 250, 400, 120 and 60 px tall (tops 0, 300, 550, 950,
// 1070) in a 400 px view: the column scrolls to 730.
class ScrollSections : public ::testing::Test {
protected:
	void SetUp() override
	{
		window = std::make_unique<QWidget>();
		auto *layout = new QHBoxLayout(window.get());
		list = new QListWidget(window.get());
		for (const char *title : {"背景采集", "抠像细节", "安全区域", "添加背景", "高级"})
			list->addItem(QString::fromUtf8(title));
		layout->addWidget(list);
		area = new QScrollArea(window.get());
		area->setFrameShape(QFrame::NoFrame);
		area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
		area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
		area->setWidgetResizable(true);
		// Without a frame or a horizontal bar the viewport is exactly 400 px high. The sections
		// add up to 1130 px, which gives the maximum of 1130 - 400 = 730 that SetUp asserts at its
		// end.
		area->setFixedSize(300, 400);
		layout->addWidget(area);
		// Created without a parent; setWidget() below hands it to the scroll area, which then owns
		// it.
		page = new QWidget;
		auto *column = new QVBoxLayout(page);
		// With no margins and no spacing, the top of a section is just the sum of the heights
		// before it, for instance 300 + 250 = 550 for row 2. The expected scroll values rest on
		// this.
		column->setContentsMargins(0, 0, 0, 0);
		column->setSpacing(0);
		area->setWidget(page);
		navigator = new ScrollSections08(list, area, page, window.get());
		for (int height : {300, 250, 400, 120, 60}) {
			auto *section = new QWidget(page);
			section->setFixedHeight(height);
			new QVBoxLayout(section);
			column->addWidget(section);
			navigator->addSection(section);
			sections.push_back(section);
		}
		slider = new QSlider(Qt::Horizontal, sections[0]);
		slider->setRange(0, 100);
		slider->setValue(40);
		sections[0]->layout()->addWidget(slider);
		spin = new QSpinBox(sections[0]);
		spin->setValue(5);
		sections[0]->layout()->addWidget(spin);
		label = new QLabel(QStringLiteral("说明"), sections[1]);
		sections[1]->layout()->addWidget(label);
		navigator->watch(page);
		window->show();
		settle();
		ASSERT_EQ(bar()->maximum(), 730);
	}

	void settle()
	{
		// One pass may post further events, such as layout requests, so several passes run. This
		// does not wait for a running animation; tests use a signal spy for that.
		for (int i = 0; i < 5; ++i)
			QApplication::processEvents();
	}

	void useStyle(int duration)
	{
		style = std::make_unique<AnimationStyle>(duration);
		area->setStyle(style.get());
	}

	QScrollBar *bar() { return area->verticalScrollBar(); }
	// Looked up by type among the navigator's children. Tests call it before the first scroll, so
	// the animation object has to exist from the start and be reused.
	QPropertyAnimation *animation() { return navigator->findChild<QPropertyAnimation *>(); }

	// Scrolls the way a user does: the programmatic target is forgotten first.
	int rowAt(int value)
	{
		navigator->stopScrolling();
		// The scroll bar emits valueChanged during this call, so the row can be read right after
		// it without running the event loop.
		bar()->setValue(value);
		return list->currentRow();
	}

	void wheel(QWidget *target, QPoint pixels, QPoint angle)
	{
		const QPointF at(target->width() / 2.0, target->height() / 2.0);
		// The event needs matching local and global positions; both are taken from the centre of
		// the target. An angle of 120 is one wheel notch, and a negative y scrolls down.
		QWheelEvent event(at, target->mapToGlobal(at.toPoint()), pixels, angle, Qt::NoButton, Qt::NoModifier,
				  Qt::NoScrollPhase, false);
		QApplication::sendEvent(target, &event);
	}

	// QWidget::setStyle does not take the style: the fixture keeps it, past the widgets.
	std::unique_ptr<QStyle> style;
	// Declared after the style and so destroyed before it. The widget pointers below belong to
	// this window's tree and are not deleted on their own.
	std::unique_ptr<QWidget> window;
	QListWidget *list = nullptr;
	QScrollArea *area = nullptr;
	QWidget *page = nullptr;
	ScrollSections08 *navigator = nullptr;
	std::vector<QWidget *> sections;
	QSlider *slider = nullptr;
	QSpinBox *spin = nullptr;
	QLabel *label = nullptr;
};

} // namespace

TEST_F(ScrollSections, PickedRowScrollsSmoothlyAndStaysHighlighted)
{
	useStyle(250);
	std::set<int> rowsSeen;
	// Records the row at every scroll step, so even a brief switch to row 0 or 1 on the way would
	// end up in the set.
	QObject::connect(bar(), &QScrollBar::valueChanged, [this, &rowsSeen] { rowsSeen.insert(list->currentRow()); });
	// The spy exists before the row is picked, so the end of the animation cannot be missed.
	QSignalSpy finished(animation(), &QPropertyAnimation::finished);

	list->setCurrentRow(2);
	EXPECT_EQ(animation()->state(), QAbstractAnimation::Running);
	// The length is 190 although the style hint says 250: a hint above zero allows the animation
	// but does not set its duration.
	EXPECT_EQ(animation()->duration(), 190);
	EXPECT_EQ(animation()->easingCurve().type(), QEasingCurve::InOutCubic);
	ASSERT_TRUE(finished.wait(10000));
	EXPECT_EQ(bar()->value(), 550 - 16) << "the heading ends 16 px below the top of the view";
	EXPECT_EQ(rowsSeen, std::set<int>{2}) << "the row stays highlighted while sections 0 and 1 pass";
	settle();
	EXPECT_EQ(list->currentRow(), 2);

	// Section 4 starts at 1070, so the wanted position 1070 - 16 = 1054 is cut to the scroll bar's
	// maximum.
	navigator->scrollToSection(4, true);
	ASSERT_TRUE(finished.wait(10000));
	EXPECT_EQ(bar()->value(), 730) << "as far as the column can scroll";
	EXPECT_EQ(list->currentRow(), 4);
}

TEST_F(ScrollSections, WithoutAnimationsTheColumnJumps)
{
	useStyle(0);
	list->setCurrentRow(2);
	EXPECT_EQ(animation()->state(), QAbstractAnimation::Stopped);
	EXPECT_EQ(bar()->value(), 550 - 16);
	navigator->scrollToSection(1, true);
	EXPECT_EQ(bar()->value(), 300 - 16);
	navigator->scrollToSection(0, false);
	// Section 0 would need 0 - 16 = -16, which is cut to 0.
	EXPECT_EQ(bar()->value(), 0);
}

TEST_F(ScrollSections, RowsOutsideTheSectionsScrollNothing)
{
	useStyle(0);
	// Starts from a position and a row other than zero, so that an unwanted jump to the top would
	// show. Of the rows tried, -1 and 5 lie directly outside the valid 0 to 4.
	navigator->scrollToSection(2, false);
	for (int row : {-1, 5, 99}) {
		navigator->scrollToSection(row, true);
		EXPECT_EQ(bar()->value(), 534) << row;
		EXPECT_EQ(list->currentRow(), 2) << row;
	}
}

TEST_F(ScrollSections, HighlightFollowsTheReadingLineWithHysteresis)
{
	// Section 1 starts at 300: the reading line (value + 80) reaches it at 220.
	const struct {
		int value;
		int row;
		const char *why;
	} steps[] = {
		{0, 0, "top"},
		{219, 0, "reading line above section 1"},
		{220, 0, "on the boundary: within 8 px the previous row stays"},
		{227, 0, "7 px past: still the previous row"},
		{228, 1, "8 px past: switches"},
		{215, 1, "back up 5 px above the boundary: stays"},
		{212, 0, "8 px above: switches back"},
		{400, 1, "well inside section 1"},
		{470, 1, "section 2 starts exactly on the reading line: the row stays"},
		{478, 2, "8 px into section 2"},
		{727, 2, "3 px before the end: section 3 (950) is below the reading line"},
		{728, 4, "within 2 px of the end: the last row, though it starts lower"},
		{730, 4, "at the end"},
		{600, 2, "back inside section 2"},
	};
	// The steps share state and must run in this order, because the expected row depends on the
	// one before. Value 215 puts the reading line at 295: coming from row 1 that row stays, while
	// coming from row 0 it would remain 0.
	for (const auto &step : steps)
		EXPECT_EQ(rowAt(step.value), step.row) << step.value << ": " << step.why;
}

TEST_F(ScrollSections, ProgrammaticScrollKeepsItsRowUntilTheUserScrolls)
{
	useStyle(0);
	// Section 3 cannot reach the top, so the column stops at 730, where the end band would pick
	// row 4. Row 3 is kept because it is the target.
	navigator->scrollToSection(3, false);
	bar()->setValue(100);
	EXPECT_EQ(list->currentRow(), 3) << "the target row holds while set";
	wheel(area->viewport(), QPoint(0, 0), QPoint(0, -120));
	EXPECT_GT(bar()->value(), 100);
	// Holds as long as one notch from 100 ends below 228, where the highlight would move on to row
	// 1.
	EXPECT_EQ(list->currentRow(), 0) << "a wheel event forgets the target";
}

TEST_F(ScrollSections, WheelOverValueControlsScrollsTheColumnOnly)
{
	// Read from the application because the number of lines per notch is a setting. With 3 lines
	// the values below are 120, then 120 + 50 = 170, then 170 - 60 = 110.
	const int lines = QApplication::wheelScrollLines();
	bar()->setValue(0);
	wheel(slider, QPoint(0, 0), QPoint(0, -120));
	EXPECT_EQ(bar()->value(), 120 * lines / 3);
	EXPECT_EQ(slider->value(), 40) << "the slider keeps its value";
	wheel(spin, QPoint(0, -50), QPoint(0, -120));
	EXPECT_EQ(bar()->value(), 120 * lines / 3 + 50) << "the pixel delta wins when there is one";
	EXPECT_EQ(spin->value(), 5);
	wheel(spin, QPoint(0, 0), QPoint(0, 60));
	EXPECT_EQ(bar()->value(), 120 * lines / 3 + 50 - 60 * lines / 3);

	// Over a label the wheel goes on to the scroll area as usual.
	const QPointF at(label->width() / 2.0, label->height() / 2.0);
	// Built by hand instead of through wheel(), since the test has to look at the event's accepted
	// flag afterwards.
	QWheelEvent event(at, label->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
			  Qt::NoScrollPhase, false);
	QApplication::sendEvent(label, &event);
	EXPECT_FALSE(event.isAccepted());
	// Read only after the label's event, so the last check measures the viewport's notch alone.
	const int before = bar()->value();
	wheel(area->viewport(), QPoint(0, 0), QPoint(0, -120));
	EXPECT_GT(bar()->value(), before);
}
