/*
 * Rewrites the text of each number box from the value it still holds, so unfinished typing is
 * never taken as an edit.
 */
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
		// Clearing the focus ends editing, which would otherwise emit signals to the row's
		// handlers.
		const QSignalBlocker blockSpin(spin);
		if (auto *edit = spin->findChild<QLineEdit *>()) {
			const QSignalBlocker blockEdit(edit);
			// As QDoubleSpinBox formats it: QLocale adds group separators the box leaves out.
			QString number = spin->locale().toString(spin->value(), 'f', spin->decimals());
			if (!spin->isGroupSeparatorShown())
				number.remove(spin->locale().groupSeparator());
			edit->setText(spin->prefix() + number + spin->suffix());
			edit->clearFocus();
		}
		spin->clearFocus();
	}
}
