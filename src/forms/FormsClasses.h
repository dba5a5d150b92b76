#pragma once
// Registers TPanel and TButton for module descriptions and lets the description applier place
// controls inside their parent widgets.

void registerFormsClasses();
