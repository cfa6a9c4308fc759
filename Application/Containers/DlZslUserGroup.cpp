#include "DlZslUserGroup.h"

#include "DebugTraceScope.h"
#include "RedactedUrl.h"

#include "soapStub.h"

DlZslUserGroup::DlZslUserGroup()
{
    ZSL_TRACE(DlZslUserGroup);
}

DlZslUserGroup::DlZslUserGroup(const ct1__ZslUserGroup *p)
{
    ZSL_TRACE(DlZslUserGroup);
    if (p == nullptr)
        return;
    name_ = QString::fromStdString(p->Name);
    zolUrl_ = QString::fromStdString(p->ZolUrl);
    dorvaUrl_ = QString::fromStdString(p->DorvaUrl);
    authenticationNeeded_ = p->AuthenticationNeeded != 0;
}

DlZslUserGroup::~DlZslUserGroup()
{
    ZSL_TRACE(DlZslUserGroup);
}

void DlZslUserGroup::print() const
{
    ZSL_TRACE(DlZslUserGroup);
    ZSL_LOG_INFO(QStringLiteral("name_: %1 zolUrl_: %2 dorvaUrl_: %3 authenticationNeeded_ %4")
                     .arg(name_, RedactedUrl::of(zolUrl_), RedactedUrl::of(dorvaUrl_),
                          QString::number(authenticationNeeded_ ? 1 : 0)));
}
