/*
 * Keeps both ends of ownership in step: construction enters a component in its owner's list,
 * destruction empties its own list and then leaves the owner's, so deleting an owner deletes the
 * tree below it.
 */
#include "rtl/Component.h"

#include "rtl/Exception.h"

#include <QObject>
#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->insertComponent(this);
}

TComponent::~TComponent()
{
    // Does nothing when a derived destructor has already called it, as the list is then empty.
    destroyComponents();
    if (owner_)
        owner_->removeComponent(this);
}

void TComponent::destroyComponents()
{
    // Each deletion removes the component from this list, so always take the last one.
    while (!components_.empty())
        delete components_.back();
}

void TComponent::setName(const QString& name)
{
    if (name == name_)
        return;
    // Empty names are not compared, so several components may stay unnamed; respelling a name in
    // another case finds the component itself and passes.
    if (owner_ && !name.isEmpty()) {
        if (TComponent* other = owner_->findComponent(name); other && other != this)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(name));
    }
    name_ = name;
}

TComponent* TComponent::findComponent(const QString& name) const
{
    for (TComponent* c : components_)
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

bool TComponent::setEvent(const QByteArray&, TNotifyEvent)
{
    return false;
}

bool TComponent::setNestedProperty(const QByteArray&, const QVariant&)
{
    return false;
}

void TComponent::insertComponent(TComponent* component)
{
    components_.push_back(component);
}

void TComponent::removeComponent(TComponent* component)
{
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end())
        components_.erase(it);
}
