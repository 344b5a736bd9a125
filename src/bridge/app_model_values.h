// Plain values the app model hands to QML: the clean plan, the tiers and the
// last clean's result. Each is a value type with named fields, made once from
// the engine's records; the views read the fields and decide nothing from them.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "bridge/app_model_lists.h"
#include "present/plan.h"
#include "layouts/words.h"
#include "present/presenter.h"
#include "model/records.h"
#include "probes/probes.h"

// One row of the plan: a family ("regen", "trash", "sims", "empty") and the
// selected items in it. The view picks the colour by the id.
class PlanGroupValue {
    Q_GADGET
    QML_VALUE_TYPE(planGroup)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString line MEMBER line CONSTANT)
    Q_PROPERTY(double bytes MEMBER bytes CONSTANT)
    Q_PROPERTY(int count MEMBER count CONSTANT)
    Q_PROPERTY(QString amount MEMBER amount CONSTANT)

public:
    QString id;
    QString symbol;
    QString title;
    QString line;
    double bytes = 0;
    int count = 0;
    QString amount;  // the size, or the count where there is no size

    bool operator==(const PlanGroupValue&) const = default;
};

// A hard-to-undo category with something selected in it.
class RiskyCategoryValue {
    Q_GADGET
    QML_VALUE_TYPE(riskyCategory)
    Q_PROPERTY(QString categoryId MEMBER categoryId CONSTANT)
    Q_PROPERTY(QString line MEMBER line CONSTANT)

public:
    QString categoryId;
    QString line;  // "• Title: warning", printable

    bool operator==(const RiskyCategoryValue&) const = default;
};

// What cleaning the selection will do: the confirmation sheet's content.
class CleanPlanValue {
    Q_GADGET
    QML_VALUE_TYPE(cleanPlan)
    Q_PROPERTY(QList<PlanGroupValue> groups MEMBER groups CONSTANT)
    Q_PROPERTY(QList<RiskyCategoryValue> risky MEMBER risky CONSTANT)
    Q_PROPERTY(bool needsAcknowledgement MEMBER needsAcknowledgement CONSTANT)
    Q_PROPERTY(QString riskyHeading MEMBER riskyHeading CONSTANT)

public:
    QList<PlanGroupValue> groups;
    QList<RiskyCategoryValue> risky;
    bool needsAcknowledgement = false;
    QString riskyHeading;

    bool operator==(const CleanPlanValue&) const = default;

    static CleanPlanValue from(const velmora::present::Plan& plan, const velmora::Words& words);
};

// One risk tier: its risk, its words and its categories.
class TierValue {
    Q_GADGET
    QML_VALUE_TYPE(tier)
    Q_PROPERTY(int risk MEMBER risk CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(TierFilterModel* categories MEMBER categories CONSTANT)

public:
    int risk = 0;
    QString title;
    QString description;
    TierFilterModel* categories = nullptr;

    bool operator==(const TierValue&) const = default;
};

// What the last clean did, and what the result note says of it.
class CleanResultValue {
    Q_GADGET
    QML_VALUE_TYPE(cleanResult)
    Q_PROPERTY(double removedBytes MEMBER removedBytes CONSTANT)
    Q_PROPERTY(double trashedBytes MEMBER trashedBytes CONSTANT)
    Q_PROPERTY(int simulatorsReset MEMBER simulatorsReset CONSTANT)
    Q_PROPERTY(int emulatorsReset MEMBER emulatorsReset CONSTANT)
    Q_PROPERTY(bool emptiedTrash MEMBER emptiedTrash CONSTANT)
    Q_PROPERTY(QStringList failures MEMBER failures CONSTANT)
    Q_PROPERTY(QString cleared MEMBER cleared CONSTANT)
    Q_PROPERTY(QString movedToTrash MEMBER movedToTrash CONSTANT)
    Q_PROPERTY(QString skipped MEMBER skipped CONSTANT)

public:
    double removedBytes = 0;
    double trashedBytes = 0;
    int simulatorsReset = 0;
    int emulatorsReset = 0;
    bool emptiedTrash = false;
    QStringList failures;  // printable
    QString cleared;
    QString movedToTrash;  // empty when nothing went to the Trash
    QString skipped;       // empty when nothing was skipped

    bool operator==(const CleanResultValue&) const = default;

    static CleanResultValue from(const velmora::CleanResult& result, const velmora::present::Presenter& presenter);
};

// The clean button's words in the state it is in.
class CleanButtonValue {
    Q_GADGET
    QML_VALUE_TYPE(cleanButton)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString spoken MEMBER spoken CONSTANT)

public:
    QString title;
    QString subtitle;
    QString spoken;

    bool operator==(const CleanButtonValue&) const = default;
};

// What the disk dial says around its figure.
class DialTextValue {
    Q_GADGET
    QML_VALUE_TYPE(dialText)
    Q_PROPERTY(QString freeLabel MEMBER freeLabel CONSTANT)
    Q_PROPERTY(QString ofTotal MEMBER ofTotal CONSTANT)
    Q_PROPERTY(QString afterClean MEMBER afterClean CONSTANT)

public:
    QString freeLabel;
    QString ofTotal;
    QString afterClean;  // empty when nothing is selected

    bool operator==(const DialTextValue&) const = default;
};

// What the memory card and its restart callout say.
class MemoryTextValue {
    Q_GADGET
    QML_VALUE_TYPE(memoryText)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    Q_PROPERTY(QString usedOfTotal MEMBER usedOfTotal CONSTANT)
    Q_PROPERTY(QString swap MEMBER swap CONSTANT)
    Q_PROPERTY(QString swapHolding MEMBER swapHolding CONSTANT)
    Q_PROPERTY(QString restartAmount MEMBER restartAmount CONSTANT)
    Q_PROPERTY(QString restartText MEMBER restartText CONSTANT)

public:
    QString title;
    QString detail;
    QString usedOfTotal;
    QString swap;
    QString swapHolding;
    QString restartAmount;
    QString restartText;

    bool operator==(const MemoryTextValue&) const = default;
};

// One part of the disk outside the home folder: its name and size, where it
// is, what it is, and the commands that free it (never run, only copied).
class OutsidePartValue {
    Q_GADGET
    QML_VALUE_TYPE(outsidePart)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString figure MEMBER figure CONSTANT)
    Q_PROPERTY(bool known MEMBER known CONSTANT)
    Q_PROPERTY(double share MEMBER share CONSTANT)
    Q_PROPERTY(QStringList places MEMBER places CONSTANT)
    Q_PROPERTY(QStringList details MEMBER details CONSTANT)
    Q_PROPERTY(QString command MEMBER command CONSTANT)
    Q_PROPERTY(QString shownCommand MEMBER shownCommand CONSTANT)
    Q_PROPERTY(QString copySpoken MEMBER copySpoken CONSTANT)
    Q_PROPERTY(QString spoken MEMBER spoken CONSTANT)
    Q_PROPERTY(QString spokenDetail MEMBER spokenDetail CONSTANT)

public:
    QString id;
    QString name;
    QString figure;      // its size, or why it is unknown
    bool known = false;  // measured whole
    double share = 0;    // of what lies outside the home folder, 0 to 1
    QStringList places;
    QStringList details;
    QString command;       // empty for none; what the copy button copies
    QString shownCommand;  // the same as it is drawn: it breaks only at its spaces
    QString copySpoken;
    QString spoken;        // as a screen reader names it
    QString spokenDetail;  // and describes it

    bool operator==(const OutsidePartValue&) const = default;
};

// One row that explains part of the disk the map's folders do not.
class ExplanationValue {
    Q_GADGET
    QML_VALUE_TYPE(explanation)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QStringList lines MEMBER lines CONSTANT)
    Q_PROPERTY(QStringList paths MEMBER paths CONSTANT)
    Q_PROPERTY(QString figure MEMBER figure CONSTANT)
    Q_PROPERTY(bool opens MEMBER opens CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QList<OutsidePartValue> parts MEMBER parts CONSTANT)
    Q_PROPERTY(QString spoken MEMBER spoken CONSTANT)
    Q_PROPERTY(QString spokenDetail MEMBER spokenDetail CONSTANT)

public:
    QString kind;  // "outside", "held", "reserved", "mounts", "unreadable"
    QString title;
    QStringList lines;
    QStringList paths;  // places, set as figures
    QString figure;
    bool opens = false;  // the row of what lies outside the home folder opens onto its parts
    QString status;      // while they are measured, or when the disk changed meanwhile
    QList<OutsidePartValue> parts;
    QString spoken;        // as a screen reader names the row of what lies outside
    QString spokenDetail;  // and describes it

    bool operator==(const ExplanationValue&) const = default;
};

// What the map says around its folders: the home folder's size and the
// caption, the line under the findings header, and the rows that explain the
// rest of the disk, each only where there is something to say.
class MapSummaryValue {
    Q_GADGET
    QML_VALUE_TYPE(mapSummary)
    Q_PROPERTY(double homeBytes MEMBER homeBytes CONSTANT)
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)
    Q_PROPERTY(QString headerLead MEMBER headerLead CONSTANT)
    Q_PROPERTY(QString headerLink MEMBER headerLink CONSTANT)
    Q_PROPERTY(QString headerEnd MEMBER headerEnd CONSTANT)
    Q_PROPERTY(QList<ExplanationValue> explanations MEMBER explanations CONSTANT)

public:
    double homeBytes = 0;
    QString caption;     // size and folder count, and the snapshots' sentence where they are kept
    QString headerLead;  // "... the rest of the 182 GB in your home folder is", before the link
    QString headerLink;  // the link's words
    QString headerEnd;   // what follows the link: "."
    QList<ExplanationValue> explanations;

    bool operator==(const MapSummaryValue&) const = default;

    static MapSummaryValue from(const velmora::UsageMap& map, const velmora::present::Presenter& presenter);
};
