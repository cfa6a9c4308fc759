#pragma once
// A question that the OMSI module puts to the user during a phone operation, and the host's
// answer to it. Both live in this one file pair: their log lines name it as their source.
#include "ZslExport.h"
#include "Containers/IdContainer.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <string>

class ArrayOfStrings;

class ZSL_EXPORT OmsiUserInteraction : public IdContainer
{
public:
    OmsiUserInteraction();
    /// texts_ gets the array's strings in wire order; an absent array gives none.
    OmsiUserInteraction(const std::string &actionId, int dialogCode, int dialogType,
                        const std::string &dialogTitle, const std::string &dialogMessage,
                        const ArrayOfStrings *texts, int choiceSet);
    OmsiUserInteraction(const OmsiUserInteraction &other);
    OmsiUserInteraction &operator=(const OmsiUserInteraction &other) = default;
    ~OmsiUserInteraction();

    void print() const;

    int dialogCode_ = 0;
    int dialogType_ = 0;
    QString dialogTitle_;
    QString dialogMessage_;
    QStringList texts_;
    int choiceSet_ = 0;
};

/// Built and filled by the host; id_ is the action id of the interaction it answers.
class ZSL_EXPORT OmsiUserInteractionResult : public IdContainer
{
public:
    /// Writes a fixed line only: the answer may hold the user's own text.
    void print() const;

    int choiceId_ = 0;
    QString textResult_;
};

Q_DECLARE_METATYPE(OmsiUserInteraction)
