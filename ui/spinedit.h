// A spin edit: an integer box with arrows whose typed text is limited to
// MaxLength characters. Text that is not a number counts as the minimum once
// editing ends (Qt would otherwise keep the previous value).
#pragma once

#include <QLineEdit>
#include <QSpinBox>

namespace orvik::ui {

class SpinEdit : public QSpinBox {
 public:
  SpinEdit(QWidget* parent, int minimum, int maximum, int maxlength, int value)
      : QSpinBox(parent) {
    setRange(minimum, maximum);
    setValue(value);
    lineEdit()->setMaxLength(maxlength);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  }
  int maxlength() const { return lineEdit()->maxLength(); }
};

}  // namespace orvik::ui
