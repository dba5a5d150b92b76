#pragma once
// TComponent: a named object with an owner that destroys it. Ownership (who destroys) is separate
// from widget parentage (where a control sits). The published side of a component (its properties
// and the handlers named by its events) is reached through the QObject that asObject() returns:
// published properties are Q_PROPERTYs, handlers are slots of the module.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QObject;
class QVariant;
class TComponent;

// An event handler: called with the component that fired it (VCL's Sender).
using TNotifyEvent = std::function<void(TComponent* sender)>;

class TComponent {
public:
    explicit TComponent(TComponent* owner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    // Destroys the owned components, the one created last first, then leaves the owner's list.
    virtual ~TComponent();

    const QString& name() const { return name_; }
    void setName(const QString& name);
    TComponent* owner() const { return owner_; }
    // Owned components in creation order.
    const std::vector<TComponent*>& components() const { return components_; }
    // An owned component by name, compared without regard to case; nullptr when none.
    TComponent* findComponent(const QString& name) const;

    // The meta-object side of this component (the QObject or QWidget it also is).
    virtual QObject* asObject() = 0;

    // Sets the handler of an event such as "OnClick"; false when the component has no such event.
    virtual bool setEvent(const QByteArray& event, TNotifyEvent handler);
    // Sets a nested property such as "Font.Height"; false when there is no such property.
    virtual bool setNestedProperty(const QByteArray& path, const QVariant& value);
    // Called once the module's description has been applied and its references resolved.
    virtual void loaded() {}

protected:
    // Called at the start of destruction, before owned components go (e.g. to hide a window).
    void destroyComponents();

private:
    void insertComponent(TComponent* component);
    void removeComponent(TComponent* component);

    QString name_;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};
