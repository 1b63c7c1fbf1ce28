#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace carvelo {

// The transfer list: the single store of its rows, each a source path and a kind marker.
// Rows are appended at the end, never sorted, and duplicates are kept.
class TransferListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Marker : quint8 { None, IsFile, IsFolder };

    explicit TransferListModel(QObject* parent = nullptr);

    // The column headers; the list starts with none.
    void setColumns(const QStringList& headers);

    // Appends a row with no marker and returns its position.
    int append(const QString& text);
    void setMarker(int row, Marker marker);
    void appendMarked(const QString& text, Marker marker) { setMarker(append(text), marker); }
    // Appends a row for each name, its text the folder (ending with its separator) and the
    // name, all with one marker, in one insertion: a folder's files reach the views together.
    void appendRows(const QString& folder, const QStringList& names, Marker marker);
    // Room for this many more rows, so a scan's rows are not moved while they arrive.
    void reserveRows(qsizetype more) { m_rows.reserve(m_rows.size() + static_cast<size_t>(more)); }
    void removeAt(int row);
    void clear();

    int count() const { return static_cast<int>(m_rows.size()); }
    QString text(int row) const;
    Marker marker(int row) const { return m_rows.at(static_cast<size_t>(row)).marker; }
    // The marker as its text: "Is File", "Is Folder" or empty.
    QString markerText(int row) const { return markerToText(marker(row)); }
    bool isFolder(int row) const { return marker(row) == Marker::IsFolder; }
    static QString markerToText(Marker marker);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // A scan's rows share their folder's text, so a list of many files holds little more than
    // their names.
    struct Row {
        QString name;       // the whole text when folder is -1
        qint32 folder = -1; // in m_folders
        Marker marker = Marker::None;
    };
    std::vector<Row> m_rows;
    QStringList m_folders;
    QStringList m_headers;
};

} // namespace carvelo
