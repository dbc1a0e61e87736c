// The text a spin box shows again after an edit is reverted.
#include "workspace/spin_box_text.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

// The expected text combines the locale's decimal sign, optional digit grouping and the suffix, so
// writing back a plainly formatted number would fail at least one case.
TEST(SpinBoxText, RevertShowsTheValueAsTheSpinBoxFormatsIt)
{
	struct Case {
		QLocale locale;
		bool groups;
		const char *expected;
	};
	const Case cases[] = {
		{QLocale(QLocale::English, QLocale::UnitedStates), false, "1023.0 px"},
		{QLocale(QLocale::German, QLocale::Germany), false, "1023,0 px"},
		{QLocale(QLocale::English, QLocale::UnitedStates), true, "1,023.0 px"},
	};
	for (const Case &c : cases) {
		QWidget root;
		auto *spin = new QDoubleSpinBox(&root);
		spin->setLocale(c.locale);
		spin->setGroupSeparatorShown(c.groups);
		// Must come before setValue(): the default maximum of 99.99 would cut 1023 down.
		spin->setRange(0.0, 4096.0);
		spin->setDecimals(1);
		spin->setKeyboardTracking(false); // as the pages set it: typing commits nothing yet
		spin->setSuffix(QStringLiteral(" px"));
		spin->setValue(1023.0);
		auto *edit = spin->findChild<QLineEdit *>();
		ASSERT_TRUE(edit);
		const QString shown = edit->text();
		// Replaces the whole text, suffix included. The revert is then given only the parent
		// widget, so it has to find the spin box itself.
		edit->setText(QStringLiteral("12"));
		spin_box_text_revert(&root);
		EXPECT_EQ(edit->text().toStdString(), c.expected) << c.locale.name().toStdString();
		EXPECT_EQ(edit->text(), shown) << "as the spin box shows it";
	}
}
