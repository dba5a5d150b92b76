#pragma once
// Registers the data-aware controls (TDBNavigator, TDBGrid) with the class registry, so that module
// descriptions can name them. Called by the application before any module is created.

void registerDbCtrlsClasses();
