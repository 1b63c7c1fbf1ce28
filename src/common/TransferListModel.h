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
    void removeAt(int row);
    void clear();

    int count() const { return static_cast<int>(m_rows.size()); }
    const QString& text(int row) const { return m_rows.at(static_cast<size_t>(row)).text; }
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
    struct Row {
        QString text;
        Marker marker = Marker::None;
    };
    std::vector<Row> m_rows;
    QStringList m_headers;
};

} // namespace carvelo
