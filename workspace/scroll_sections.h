// Couples the settings dialog's section list and its scrolling column both
// ways: a picked row scrolls its section near the top (animated), scrolling
// moves the highlight to the section under the reading line. The wheel over a
// spin box, slider or combo box in the column scrolls the column instead.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QListWidget;
class QPropertyAnimation;
class QScrollArea;
class QWidget;

class ScrollSections08 : public QObject {
public:
	ScrollSections08(QListWidget *list, QScrollArea *area, QWidget *page, QObject *parent);

	// Registers the next section (list row = registration order) and watches it.
	void addSection(QWidget *section);
	// Filters `widget` and every widget below it now.
	void watch(QWidget *widget);
	void scrollToSection(int row, bool animate);
	// Chooses the highlighted row from the scroll position.
	void updateCurrent();
	// Highlights a row without scrolling to it.
	void setCurrentRow(int row);
	// Stops a programmatic scroll and forgets its row.
	void stopScrolling();

	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	int sectionTop(int row) const;

	QPointer<QListWidget> list;
	QPointer<QScrollArea> area;
	QPointer<QWidget> page;
	QPropertyAnimation *animation = nullptr;
	std::vector<QPointer<QWidget>> sections;
	int targetRow = -1;
	bool syncing = false;
	bool refreshQueued = false;
};
