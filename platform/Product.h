#pragma once

#include <QString>

namespace Product {

// The product's name: the settings store's application, the title of the about boxes.
inline const QString Name = QStringLiteral("Vortaq Host");

} // namespace Product
