#pragma once
// Placing the program's small windows.
class QWidget;

// Centres a shown window over its owner's window, or over the primary screen when it has none.
void CentreOnOwner(QWidget* window);
