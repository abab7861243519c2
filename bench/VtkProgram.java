import vtk.vtkNativeLibrary;
import vtk.vtkPoints;
import vtk.vtkPolyData;

/**
 * A program of Debian's VTK binding (libvtk9-java): 100 points in a poly
 * data set, and its bounds. Prints them.
 */
public final class VtkProgram {
    private VtkProgram() {}

    public static void main(String[] args) {
        vtkNativeLibrary.vtkCommonCore.LoadLibrary();
        vtkNativeLibrary.vtkCommonDataModel.LoadLibrary();
        vtkPoints points = new vtkPoints();
        for (int i = 0; i < 100; ++i) points.InsertNextPoint(i, 2 * i, 3 * i);
        vtkPolyData data = new vtkPolyData();
        data.SetPoints(points);
        System.out.println("vtk: " + points.GetNumberOfPoints() + " points, bounds "
                           + java.util.Arrays.toString(data.GetBounds()));
    }
}
