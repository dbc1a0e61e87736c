// A stack of pages as tall as the page it shows.
#pragma once

#include <QWidget>

class QStackedWidget;

// QStackedWidget takes the tallest of its pages, by size hint and by height
// for width, and leaves a gap under a short page. This frame holds one and
// measures the page it shows; a layout asks a widget without a layout of its
// own for its height for width, where it asks the stack's layout for the
// tallest page's.
class ShownPageStack08 final : public QWidget {
public:
	explicit ShownPageStack08(QWidget *parent = nullptr);

	QStackedWidget *pages() const { return stack; }

	QSize sizeHint() const override;
	QSize minimumSizeHint() const override;
	bool hasHeightForWidth() const override;
	int heightForWidth(int width) const override;

protected:
	bool event(QEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;

private:
	QStackedWidget *stack;
};
