#include "bridge/app_model_values.h"

#include <algorithm>
#include <string_view>

#include "model/format.h"
#include "model/text.h"
#include "scanner/conventions.h"

CleanPlanValue CleanPlanValue::from(const velmora::cleaner::Plan& plan, const velmora::Words& words) {
    CleanPlanValue out;
    for (const velmora::cleaner::PlanGroup& g : plan.groups)
        out.groups.push_back(PlanGroupValue{
            QString::fromLatin1(g.family->id),
            QString::fromLatin1(g.family->symbol),
            QString::fromStdString(g.title()),
            QString::fromStdString(g.line()),
            static_cast<double>(g.bytes),
            g.count(),
            QString::fromStdString(g.amount()),
        });
    for (const velmora::cleaner::RiskyCategory& r : plan.risky)
        out.risky.push_back(RiskyCategoryValue{QString::fromStdString(r.id), displayText(r.line())});
    out.needsAcknowledgement = plan.needsAcknowledgement();
    out.riskyHeading = QString::fromUtf8(words.hardToUndo);
    return out;
}

CleanResultValue CleanResultValue::from(const velmora::CleanResult& result) {
    CleanResultValue out;
    out.removedBytes = static_cast<double>(result.removedBytes);
    out.trashedBytes = static_cast<double>(result.trashedBytes);
    out.simulatorsReset = result.simulatorsReset;
    out.emulatorsReset = result.emulatorsReset;
    out.emptiedTrash = result.emptiedTrash;
    out.failures.reserve(static_cast<qsizetype>(result.failures.size()));
    for (const std::string& f : result.failures) out.failures << displayText(f);
    return out;
}

MapSummaryValue MapSummaryValue::from(const velmora::UsageMap& map, const velmora::DiskInfo& disk,
                                      const velmora::Words& words) {
    MapSummaryValue out;
    const std::string size = velmora::formatBytes(map.homeBytes);
    out.homeBytes = static_cast<double>(map.homeBytes);
    std::string caption = velmora::fill(words.mapCaption, size, velmora::formatCount(map.folderCount));
    if (map.snapshots) caption += std::string(" ") + words.mapSnapshots;
    out.caption = QString::fromStdString(caption);
    // The line's link goes where its "%2" is: the words on either side are
    // filled in apart, so nothing filled in is ever taken for the link.
    const std::string_view line = words.mapHeaderLine;
    const std::size_t link = line.find("%2");
    // The view sets the space before the link.
    out.headerLead = QString::fromStdString(velmora::fill(line.substr(0, link), size)).trimmed();
    if (link != std::string_view::npos) out.headerEnd = QString::fromStdString(velmora::fill(line.substr(link + 2), size));
    out.outsideBytes = static_cast<double>(std::max<std::int64_t>(0, (disk.total - disk.free) - map.homeBytes));
    for (const velmora::HeldSpace& h : map.held)
        out.held << QString::fromStdString(
            velmora::fill(words.mapHeldLine, velmora::printable(h.program), velmora::formatBytes(h.bytes)));
    const std::string home = map.folders.empty() ? std::string() : map.folders.front().path;
    for (const std::string& point : map.mounts) out.mounts << displayText(velmora::scanner::displayPath(point, home));
    if (map.unreadableFolders > 0)
        out.unreadable = QString::fromStdString(velmora::counted(words.mapUnreadable, map.unreadableFolders));
    return out;
}
