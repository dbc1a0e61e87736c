#include "workspace/spin_box_text.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

void spin_box_text_revert(QWidget *root)
{
	if (!root)
		return;
	const auto spins = root->findChildren<QDoubleSpinBox *>();
	for (QDoubleSpinBox *spin : spins) {
		const QSignalBlocker blockSpin(spin);
		if (auto *edit = spin->findChild<QLineEdit *>()) {
			const QSignalBlocker blockEdit(edit);
			edit->setText(spin->prefix() + spin->locale().toString(spin->value(), 'f', spin->decimals()) +
				      spin->suffix());
			edit->clearFocus();
		}
		spin->clearFocus();
	}
}
