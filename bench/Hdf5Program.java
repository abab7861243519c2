import hdf.hdf5lib.H5;
import hdf.hdf5lib.HDF5Constants;

/**
 * A program of Debian's HDF5 binding (libhdf5-java): writes 100 numbers to a
 * data set of a new file and reads them back. Prints their sum.
 *
 * <p>Usage: java Hdf5Program FILE
 */
public final class Hdf5Program {
    private Hdf5Program() {}

    public static void main(String[] args) throws Exception {
        long file = H5.H5Fcreate(args[0], HDF5Constants.H5F_ACC_TRUNC, HDF5Constants.H5P_DEFAULT,
                                 HDF5Constants.H5P_DEFAULT);
        long space = H5.H5Screate_simple(1, new long[] {100}, null);
        long set = H5.H5Dcreate(file, "values", HDF5Constants.H5T_NATIVE_INT, space, HDF5Constants.H5P_DEFAULT,
                                HDF5Constants.H5P_DEFAULT, HDF5Constants.H5P_DEFAULT);
        int[] values = new int[100];
        for (int i = 0; i < values.length; ++i) values[i] = i * i;
        H5.H5Dwrite(set, HDF5Constants.H5T_NATIVE_INT, HDF5Constants.H5S_ALL, HDF5Constants.H5S_ALL,
                    HDF5Constants.H5P_DEFAULT, values);
        int[] read = new int[values.length];
        H5.H5Dread(set, HDF5Constants.H5T_NATIVE_INT, HDF5Constants.H5S_ALL, HDF5Constants.H5S_ALL,
                   HDF5Constants.H5P_DEFAULT, read);
        H5.H5Dclose(set);
        H5.H5Sclose(space);
        H5.H5Fclose(file);
        long sum = 0;
        for (int value : read) sum += value;
        System.out.println("hdf5: sum " + sum);
    }
}
