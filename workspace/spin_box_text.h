// Drops what is typed into the number boxes of a widget tree.
#pragma once

class QWidget;

// Every QDoubleSpinBox under root shows its value's text again and loses the
// focus, with its signals and its line edit's quiet.
void spin_box_text_revert(QWidget *root);
