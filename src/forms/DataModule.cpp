/*
 * Registers the data module on construction and unregisters it before its components are
 * destroyed.
 */
#include "forms/DataModule.h"

#include "rtl/Modules.h"

TDataModule::TDataModule(TComponent* owner) : TComponent(owner)
{
    registerModule(this, ModuleKind::DataModule);
}

TDataModule::~TDataModule()
{
    unregisterModule(this);
    destroyComponents();
}
